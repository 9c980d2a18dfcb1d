#include "printer-app/new_printers.hpp"

#include <glib.h>
#include <pappl/pappl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>

#include "printer-app/devices.hpp"
#include "printer-app/interpose.hpp"

namespace inkless::app {

namespace {

thread_local bool t_reading_state = false;

}  // namespace

std::optional<std::string> name_fault(std::string_view name) {
    if (name.empty()) return "a printer needs a name";
    if (name == "." || name == "..") return "dot and dot-dot name folders, not printers";
    if (name.size() > kLongestPrinterName) {
        return "a name has at most " + std::to_string(kLongestPrinterName) + " bytes";
    }
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return "a name holds no control characters";
        }
        if (c == '/') return "a name holds no slash";
    }
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
        return "a name is UTF-8 text";
    }
    return std::nullopt;
}

namespace {

// The machine's consoles and terminals, by the device numbers Linux gives them: virtual
// terminals and UARTs (4), the controlling terminal, the console and ptmx (5), virtual console
// memory (7), ARM and other on-chip UARTs (204) and hypervisor consoles (229). Whatever name, link
// or ".." leads to one of these, it is no printer's port.
bool is_console(dev_t device) {
    switch (major(device)) {
        case 4:
        case 5:
        case 7:
        case 204:
        case 229:
            return true;
        default:
            return false;
    }
}

// The same by name, for a port that is not there now (read back while unplugged).
bool names_a_console(const std::filesystem::path& path) {
    const std::string name = path.lexically_normal().string();
    const auto numbered = [&name](std::string_view stem) {
        return name.starts_with(stem) && name.size() > stem.size() &&
               std::all_of(name.begin() + static_cast<std::ptrdiff_t>(stem.size()), name.end(),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    return name == "/dev/console" || name == "/dev/tty" || numbered("/dev/tty") ||
           numbered("/dev/ttyS") || numbered("/dev/ttyAMA") || numbered("/dev/hvc");
}

}  // namespace

std::optional<DeviceFault> device_fault(std::string_view uri, bool added_now) {
    const std::string serial = std::string(kSerial) + "://";
    const std::string bluetooth = std::string(kBluetooth) + "://";
    if (uri.rfind(serial, 0) == 0) {
        const auto query = uri.find('?');
        const std::string path(uri.substr(serial.size(), query == std::string_view::npos
                                                             ? std::string_view::npos
                                                             : query - serial.size()));
        if (path.empty() || path[0] != '/') {
            return DeviceFault{"a serial port is a device path, as in " + serial + "/dev/ttyACM0",
                               ENOENT};
        }
        if (query != std::string_view::npos && uri.substr(query) != "?read=wait") {
            return DeviceFault{"a serial port URI takes nothing after its path but ?read=wait",
                               EINVAL};
        }
        struct stat info {};
        const bool there = ::stat(path.c_str(), &info) == 0;
        if ((there && S_ISCHR(info.st_mode) && is_console(info.st_rdev)) ||
            (!there && names_a_console(path))) {
            return DeviceFault{path +
                                   " is a console or terminal of this machine, not a "
                                   "printer port",
                               EPERM};
        }
        if (added_now && (!there || !S_ISCHR(info.st_mode))) {
            return DeviceFault{"there is no serial port " + path + " (is the printer plugged in?)",
                               ENOENT};
        }
        return std::nullopt;
    }
    if (uri.rfind(bluetooth, 0) == 0) {
        // Twelve digits: a URI's host cannot hold the colons, which would read as a port.
        const std::string_view digits = uri.substr(bluetooth.size());
        if (digits.size() != 12 || bluetooth_address(digits).empty()) {
            return DeviceFault{"a Bluetooth address is twelve hexadecimal digits, as in " +
                                   bluetooth + "0123456789AB",
                               ENXIO};
        }
        return std::nullopt;
    }
    return DeviceFault{"these printers are on " + serial + "/dev/... or " + bluetooth + "ADDRESS",
                       EPROTONOSUPPORT};
}

ReadingState::ReadingState() { t_reading_state = true; }
ReadingState::~ReadingState() { t_reading_state = false; }

}  // namespace inkless::app

extern "C" pappl_printer_t* papplPrinterCreate(pappl_system_t* system, int printer_id,
                                               const char* printer_name, const char* driver_name,
                                               const char* device_id, const char* device_uri) {
    static const auto real =
        inkless::app::next_definition<decltype(&papplPrinterCreate)>("papplPrinterCreate");
    if (const auto fault = inkless::app::name_fault(printer_name ? printer_name : "")) {
        // The name is not shown: it may be what cannot be shown.
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "Printer name refused: %s.", fault->c_str());
        errno = EINVAL;
        return nullptr;
    }
    if (const auto fault = inkless::app::device_fault(device_uri ? device_uri : "",
                                                      !inkless::app::t_reading_state)) {
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "Printer %s not added: %s.", printer_name,
                 fault->message.c_str());
        errno = fault->error;
        return nullptr;
    }
    // Given no id, PAPPL numbers the printer but keeps printer-id 0 among its attributes, so
    // that clients (the delete and modify sub-commands among them) cannot name it until the
    // next start: the id is chosen here instead, above every printer's, one creation at a time.
    // (While the server runs PAPPL neither advances its own count for a given id nor lets it
    // be set.)
    static std::mutex numbering;
    const std::lock_guard lock(numbering);
    if (printer_id == 0) {
        printer_id = papplSystemGetNextPrinterID(system);
        papplSystemIteratePrinters(
            system,
            [](pappl_printer_t* printer, void* data) {
                int& id = *static_cast<int*>(data);
                id = std::max(id, papplPrinterGetID(printer) + 1);
            },
            &printer_id);
    }
    pappl_printer_t* printer =
        real(system, printer_id, printer_name, driver_name, device_id, device_uri);
    // PAPPL 1.3.1 advertises printers by DNS-SD when the server starts, and a printer added
    // later only once its DNS-SD name is set: set it to its own now.
    if (printer && !inkless::app::t_reading_state) {
        char dns_sd_name[256];
        if (papplPrinterGetDNSSDName(printer, dns_sd_name, sizeof dns_sd_name)) {
            papplPrinterSetDNSSDName(printer, dns_sd_name);
        }
    }
    return printer;
}
