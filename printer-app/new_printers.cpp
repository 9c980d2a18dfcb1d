#include "printer-app/new_printers.hpp"

#include <pappl/pappl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "printer-app/devices.hpp"

namespace inkless::app {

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

}  // namespace inkless::app
