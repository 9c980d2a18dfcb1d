/*
 * Connects PAPPL's device layer to the library's serial and Bluetooth transports. Once
 * add_device_schemes has registered the two schemes, PAPPL lists devices as URIs and opens one by
 * hanging a DeviceLink on the device as its data. The first read, write or link_of then parses the
 * URI with read_device_uri and opens the transport, which later calls share until drop_link or
 * close_link. The callbacks PAPPL calls turn exceptions into error reports, while link_of and
 * borrow_link let them reach the caller.
 */
#include "printer-app/devices.hpp"

#include <pappl/pappl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "inkless/inkless.hpp"

namespace inkless::app {

namespace {

// A device's link, opened at its first use in a job rather than when PAPPL opens the device:
// PAPPL retries a failed open every 5 s for as long as it fails, with no way to cancel the job,
// where a link that cannot be opened should end the job with the library's message.
class DeviceLink {
  public:
    explicit DeviceLink(std::string uri) : _uri(std::move(uri)) {}

    // When open() throws, `_link` stays empty, so the next call tries again. The reference lasts
    // only until drop() or the end of this object.
    BaseTransport& get() {
        if (!_link) _link = open();
        return *_link;
    }

    // The URI is kept, so the next get() opens a new connection.
    void drop() { _link.reset(); }

  private:
    std::unique_ptr<BaseTransport> open() const {
        const auto device = read_device_uri(_uri);
        // A URI that cannot be read surfaces here, at first use, and not in open_link.
        if (const auto* fault = std::get_if<DeviceFault>(&device)) {
            throw ArgumentError(fault->message + " (device URI " + _uri + ")");
        }
        if (const auto* serial = std::get_if<SerialDevice>(&device)) {
            return std::make_unique<SerialTransport>(
                serial->path, serial->read_wait ? SerialTransport::ReadMode::wait_for_length
                                                : SerialTransport::ReadMode::as_arrived);
        }
        return std::make_unique<BluetoothTransport>(std::get<BluetoothDevice>(device).address);
    }

    std::string _uri;
    std::unique_ptr<BaseTransport> _link;
};

// A job's view of a link it does not own: destroying it leaves the connection open. A stop is
// noticed only as a read begins; a read already waiting is not interrupted by the token, and
// writes go out even after a stop.
class BorrowedLink : public BaseTransport {
  public:
    BorrowedLink(BaseTransport& link, std::stop_token stop) : _link(link), _stop(std::move(stop)) {}
    Bytes read(std::size_t length) override {
        if (_stop.stop_requested()) throw PrintStopped();
        return _link.read(length);
    }
    std::size_t write(std::span<const std::uint8_t> data) override { return _link.write(data); }

  private:
    BaseTransport& _link;
    std::stop_token _stop;
};

// Null before open_link and after close_link; the callers here dereference it unchecked, so they
// must run between the two.
DeviceLink* link_pointer(pappl_device_t* device) {
    return static_cast<DeviceLink*>(papplDeviceGetData(device));
}

// Succeeds even for a malformed URI, since nothing is parsed or connected yet. The device holds
// the DeviceLink until close_link deletes it.
bool open_link(pappl_device_t* device, const char* device_uri, const char*) {
    papplDeviceSetData(device, new DeviceLink(device_uri));
    return true;
}

void close_link(pappl_device_t* device) {
    delete link_pointer(device);
    papplDeviceSetData(device, nullptr);
}

// May return fewer bytes than asked. The copy relies on the transport's read() giving at most
// `bytes`, the room `buffer` has.
ssize_t read_link(pappl_device_t* device, void* buffer, size_t bytes) {
    try {
        const Bytes got = link_pointer(device)->get().read(bytes);
        std::memcpy(buffer, got.data(), got.size());
        return static_cast<ssize_t>(got.size());
    } catch (const std::exception& e) {
        papplDeviceError(device, "%s", e.what());
        return -1;
    }
}

// The first write may also open the link, so a failure to connect can appear here as -1.
ssize_t write_link(pappl_device_t* device, const void* buffer, size_t bytes) {
    try {
        return static_cast<ssize_t>(link_pointer(device)->get().write(
            std::span(static_cast<const std::uint8_t*>(buffer), bytes)));
    } catch (const std::exception& e) {
        papplDeviceError(device, "%s", e.what());
        return -1;
    }
}

pappl_preason_t link_status(pappl_device_t*) { return PAPPL_PREASON_NONE; }

// The ports a printer can be on.
bool list_serial(pappl_device_cb_t cb, void* data, pappl_deverror_cb_t err_cb, void* err_data) {
    try {
        for (const PrinterPort& port : printer_ports()) {
            // A true from the callback means it has its device: the listing stops and passes that
            // true on.
            if (cb(port.info.c_str(), port.uri.c_str(), "", data)) return true;
        }
    } catch (const std::exception& e) {
        if (err_cb) err_cb(e.what(), err_data);
    }
    return false;
}

// The link in `by_id` that leads to `device` (udev's links are relative: ../../ttyACM0);
// `device` itself when none does.
std::string stable_name(const std::string& device, const std::filesystem::path& by_id) {
    namespace fs = std::filesystem;
    // Paths are compared as text, without touching the devices: /dev/serial/by-id joined with
    // ../../ttyACM0 normalises to /dev/ttyACM0.
    const fs::path wanted = fs::path(device).lexically_normal();
    // With an error code, a missing directory gives an empty loop instead of an exception, and
    // `device` is returned.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(by_id, error)) {
        std::error_code link_error;
        const fs::path target = fs::read_symlink(entry.path(), link_error);
        if (link_error) continue;
        if ((by_id / target).lexically_normal() == wanted) return entry.path().string();
    }
    return device;
}

// The paired Bluetooth printers.
bool list_bluetooth(pappl_device_cb_t cb, void* data, pappl_deverror_cb_t err_cb, void* err_data) {
    try {
        for (const PrinterPort& printer : bluetooth_printers()) {
            if (cb(printer.info.c_str(), printer.uri.c_str(), "", data)) return true;
        }
    } catch (const std::exception& e) {
        if (err_cb) err_cb(e.what(), err_data);
    }
    return false;
}

}  // namespace

// Twelve characters get a colon before each even index but 0, so "0123456789ab" becomes
// "01:23:45:67:89:AB"; other lengths are only put in capitals, which lets the colon form through.
// Anything that is no address gives an empty string.
std::string bluetooth_address(std::string_view text) {
    std::string address;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.size() == 12 && i > 0 && i % 2 == 0) address.push_back(':');
        address.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(text[i]))));
    }
    return BluetoothTransport::is_address(address) ? address : std::string();
}

// Gives nothing at all for a broken escape, rather than a partly decoded text. "%2F" is 2 * 16 +
// 15 = 47, a slash.
std::optional<std::string> percent_decoded(std::string_view text) {
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded.push_back(text[i]);
            continue;
        }
        // The bound keeps both digits inside the text: for "%4", 0 + 2 < 2 fails and the escape is
        // refused. The second digit is looked at only when the first is valid.
        const int high = i + 2 < text.size() ? digit(text[i + 1]) : -1;
        const int low = high >= 0 ? digit(text[i + 2]) : -1;
        // A NUL would cut the name short where the system reads it.
        if (low < 0 || (high == 0 && low == 0)) return std::nullopt;
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return decoded;
}

// Faults are returned, not thrown, each with an errno value that tells its kind.
std::variant<SerialDevice, BluetoothDevice, DeviceFault> read_device_uri(std::string_view uri) {
    const std::string serial = std::string(kSerial) + "://";
    const std::string bluetooth = std::string(kBluetooth) + "://";
    const std::string text(uri);
    char scheme[32] = "", userpass[256] = "", host[256] = "", resource[1024] = "";
    int port = 0;
    // libcups only cuts the URI into its parts here: each part is decoded once, below, after it
    // has been cut (an escaped "?" in a path is part of the path, not the start of settings).
    // libcups fills in the scheme before anything after it can fail; a URI without a path it
    // reads as the path "/".
    const http_uri_status_t status =
        httpSeparateURI(HTTP_URI_CODING_NONE, text.c_str(), scheme, sizeof scheme, userpass,
                        sizeof userpass, host, sizeof host, &port, resource, sizeof resource);
    // Statuses below OK are errors; those above are warnings, such as a missing path, which each
    // scheme judges for itself below.
    const bool bare = status >= HTTP_URI_STATUS_OK && !*userpass && port == 0;
    if (std::strcmp(scheme, kSerial) == 0) {
        const std::string_view raw = resource;
        const auto query = raw.find('?');
        const std::optional<std::string> path = percent_decoded(raw.substr(0, query));
        if (!bare || status == HTTP_URI_STATUS_MISSING_RESOURCE || *host || !path ||
            path->empty() || path->front() != '/') {
            return DeviceFault{"a serial port is a device path, as in " + serial + "/dev/ttyACM0",
                               ENOENT};
        }
        // A bare "?" is refused too, as is a broken escape, since an empty optional never equals
        // the text.
        if (query != std::string_view::npos &&
            percent_decoded(raw.substr(query + 1)) != "read=wait") {
            return DeviceFault{"a serial port URI takes nothing after its path but ?read=wait",
                               EINVAL};
        }
        return SerialDevice{*path, query != std::string_view::npos};
    }
    if (std::strcmp(scheme, kBluetooth) == 0) {
        // Twelve digits: a URI's host cannot hold the colons, which would read as a port.
        const std::optional<std::string> digits = percent_decoded(host);
        const std::string address = digits ? bluetooth_address(*digits) : std::string();
        // The length is checked as well because bluetooth_address also accepts an address with
        // colons.
        if (!bare || !digits || digits->size() != 12 || address.empty() ||
            std::strcmp(resource, "/") != 0) {
            return DeviceFault{"a Bluetooth address is twelve hexadecimal digits, as in " +
                                   bluetooth + "0123456789AB",
                               ENXIO};
        }
        return BluetoothDevice{address};
    }
    return DeviceFault{"these printers are on " + serial + "/dev/... or " + bluetooth + "ADDRESS",
                       EPROTONOSUPPORT};
}

std::vector<PrinterPort> printer_ports(const std::filesystem::path& by_id,
                                       const std::filesystem::path& dev) {
    std::vector<PrinterPort> ports;
    for (const SerialPortInfo& port : list_serial_ports()) {
        if (port.hwid.rfind("USB", 0) != 0) continue;  // a UART of the machine's own
        // The URI takes the by-id link where there is one, so it still fits if the port is
        // numbered differently later; the description shows the present device name.
        ports.push_back({std::string(kSerial) + "://" + stable_name(port.device, by_id),
                         port.description + " (" + port.device + ")"});
    }
    // RFCOMM bindings (rfcomm bind) are ttys with no device behind them, which the port list
    // leaves out.
    std::error_code error;
    std::vector<std::string> rfcomm;
    for (const auto& entry : std::filesystem::directory_iterator(dev, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("rfcomm", 0) == 0) rfcomm.push_back(entry.path().string());
    }
    // Directory order is unspecified. The sort is by text, so rfcomm10 comes before rfcomm2.
    std::sort(rfcomm.begin(), rfcomm.end());
    for (const std::string& device : rfcomm) {
        ports.push_back(
            {std::string(kSerial) + "://" + device, "Bluetooth RFCOMM (" + device + ")"});
    }
    return ports;
}

std::vector<PrinterPort> bluetooth_printers() {
    std::vector<PrinterPort> printers;
    for (const BluetoothPrinterInfo& printer : list_bluetooth_printers()) {
        std::string digits = printer.address;
        // read_device_uri wants the bare twelve digits; the description keeps the colons.
        std::erase(digits, ':');
        const std::string name = printer.name.empty() ? "Bluetooth printer" : printer.name;
        printers.push_back({std::string(kBluetooth) + "://" + digits,
                            name + " (Bluetooth " + printer.address + ")"});
    }
    return printers;
}

BaseTransport& link_of(pappl_device_t* device) { return link_pointer(device)->get(); }

// Opens the link at once, so a failure to connect throws here and not at the first read. The
// result must not be used after drop_link or the device's closing, which destroy the transport it
// refers to.
std::unique_ptr<BaseTransport> borrow_link(pappl_device_t* device, std::stop_token stop) {
    return std::make_unique<BorrowedLink>(link_of(device), std::move(stop));
}

void drop_link(pappl_device_t* device) { link_pointer(device)->drop(); }

// Needed before PAPPL can list or open these URIs. The schemes differ only in their listing; the
// shared callbacks tell them apart by the URI when the link is opened.
void add_device_schemes() {
    papplDeviceAddScheme(kSerial, PAPPL_DEVTYPE_CUSTOM_LOCAL, list_serial, open_link, close_link,
                         read_link, write_link, link_status, nullptr);
    papplDeviceAddScheme(kBluetooth, PAPPL_DEVTYPE_CUSTOM_LOCAL, list_bluetooth, open_link,
                         close_link, read_link, write_link, link_status, nullptr);
}

}  // namespace inkless::app
