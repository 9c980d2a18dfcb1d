// The device schemes: inkless-serial:///dev/ttyACM0 and inkless-bluetooth://0123456789AB, each
// opened through the library's own links.
#pragma once

#include <pappl/pappl.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "inkless/inkless.hpp"

namespace inkless::app {

inline constexpr const char* kSerial = "inkless-serial";
inline constexpr const char* kBluetooth = "inkless-bluetooth";

// "0123456789AB" or "01:23:45:67:89:AB" to "01:23:45:67:89:AB"; empty when it is neither. A URI
// host cannot hold the colons (they would read as a port), so URIs carry the twelve digits.
std::string bluetooth_address(std::string_view text);

// Why a device cannot be a printer's.
struct DeviceFault {
    std::string message;
    int error;  // the errno that tells PAPPL's caller
};

// The two kinds of device a URI of these schemes names.
struct SerialDevice {
    std::string path;        // the port, as opened
    bool read_wait = false;  // "?read=wait": every read waits its full time
};
struct BluetoothDevice {
    std::string address;  // "01:23:45:67:89:AB"
};

// `text` with each percent-escape decoded, once; none for a bad escape or one of a NUL.
std::optional<std::string> percent_decoded(std::string_view text);

// The device `uri` names: the URI cut into its parts as libcups cuts it, then each part
// percent-decoded once before any rule reads it. The one reading of a device URI, by which a
// printer's device is checked when it is added, moved (modify) or read back from the state file,
// and opened. A fault for a URI of another scheme (EPROTONOSUPPORT), a serial URI that is no
// absolute path alone (ENOENT) or holds settings other than read=wait (EINVAL), and a Bluetooth
// URI that is not the twelve digits alone (ENXIO).
std::variant<SerialDevice, BluetoothDevice, DeviceFault> read_device_uri(std::string_view uri);

// The link of a device of these schemes, opened at its first use; raises the library's error
// when it cannot be opened. A serial link hands over each reply as soon as it has arrived,
// unless the device URI ends in "?read=wait": then every read waits its full 0.5 s, the pace
// the command keeps, for a printer that needs it.
BaseTransport& link_of(pappl_device_t* device);

// The device's link lent to one PrinterClient; the device keeps it. A stop asked for through
// `stop` ends the next read with PrintStopped: a request that waits out its retry window (a
// printer that answers slowly or not at all) does not hold a cancelled job for seconds.
std::unique_ptr<BaseTransport> borrow_link(pappl_device_t* device, std::stop_token stop = {});

// Closes the device's link after a fault (hang-up, bad frames, no reply, a print stopped
// half-way); its next use opens the port anew.
void drop_link(pappl_device_t* device);

// A port a printer can be on, as the device list, the web page's Add Printer and the devices
// sub-command offer it.
struct PrinterPort {
    std::string uri;   // "inkless-serial:///dev/serial/by-id/usb-..." where there is such a name
    std::string info;  // "NIIMBOT B21 (/dev/ttyACM0)"
};

// The ports a printer can be on: USB serial and ACM ports and RFCOMM bindings, never a
// machine's own UARTs (its console among them). Each is named by its stable name in `by_id`
// when one leads to it.
std::vector<PrinterPort> printer_ports(const std::filesystem::path& by_id = "/dev/serial/by-id",
                                       const std::filesystem::path& dev = "/dev");

// The paired Bluetooth printers, as the device list, the Add Printer page and the devices
// sub-command offer them: "inkless-bluetooth://0123456789AB", "B21-C1 (Bluetooth
// 01:23:45:67:89:AB)".
std::vector<PrinterPort> bluetooth_printers();

// Registers both schemes with PAPPL; once, before the main loop.
void add_device_schemes();

}  // namespace inkless::app
