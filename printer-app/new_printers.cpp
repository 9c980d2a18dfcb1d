#include "printer-app/new_printers.hpp"

#include <pappl/pappl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <variant>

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

// Linux's ports a printer can be on, by the device numbers it gives them: USB ACM (166) and USB
// serial (188) ports, RFCOMM bindings (216), and pseudo-terminals (136 to 143), where a program
// plays the printer (as the tests' virtual printer does). Any other character device (/dev/null,
// /dev/zero, /dev/urandom and /dev/kmsg of major 1, /dev/net/tun of major 10 ...) takes whatever
// is written to it and answers nothing a printer would.
bool is_printer_port(dev_t device) {
    const unsigned int number = major(device);
    return number == 166 || number == 188 || number == 216 || (number >= 136 && number <= 143);
}

// The terminal this server runs on: its controlling terminal (from /proc/self/stat, in the
// kernel's encoding) and whatever terminal its standard input, output or error are.
bool is_own_terminal(dev_t device) {
    std::ifstream stat_file("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
    if (const auto end = stat.rfind(')'); end != std::string::npos) {
        std::istringstream fields(stat.substr(end + 1));
        std::string state, parent, group, session;
        unsigned long tty = 0;
        if (fields >> state >> parent >> group >> session >> tty && tty != 0) {
            const unsigned int tty_major = (tty >> 8) & 0xfff;
            const unsigned int tty_minor = (tty & 0xff) | ((tty >> 12) & 0xfff00);
            if (major(device) == tty_major && minor(device) == tty_minor) return true;
        }
    }
    for (int fd = 0; fd <= 2; ++fd) {
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == device) return true;
    }
    return false;
}

// A path into /proc names this process's own files (/proc/self/fd/0 is its standard input),
// never a port; so does a link that leads there.
bool in_proc(std::filesystem::path path) {
    for (int hop = 0; hop < 40; ++hop) {
        path = path.lexically_normal();
        if (path == "/proc" || path.string().starts_with("/proc/")) return true;
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error) return false;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return false;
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
    const auto device = read_device_uri(uri);
    if (const auto* fault = std::get_if<DeviceFault>(&device)) return *fault;
    const auto* serial = std::get_if<SerialDevice>(&device);
    if (!serial) return std::nullopt;  // a Bluetooth address, well formed
    const std::string& path = serial->path;
    struct stat info {};
    const bool there = ::stat(path.c_str(), &info) == 0;
    if ((there && S_ISCHR(info.st_mode) &&
         (is_console(info.st_rdev) || is_own_terminal(info.st_rdev))) ||
        (!there && names_a_console(path))) {
        return DeviceFault{path + " is a console or terminal of this machine, not a printer port",
                           EPERM};
    }
    if (in_proc(path) || (there && S_ISCHR(info.st_mode) && !is_printer_port(info.st_rdev))) {
        return DeviceFault{path +
                               " is a device of this machine, not a printer port (a USB serial "
                               "or ACM port, an RFCOMM binding)",
                           EPERM};
    }
    if (added_now && (!there || !S_ISCHR(info.st_mode))) {
        return DeviceFault{"there is no serial port " + path + " (is the printer plugged in?)",
                           ENOENT};
    }
    return std::nullopt;
}

}  // namespace inkless::app
