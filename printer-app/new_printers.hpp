// Which devices a printer may be on: one of this application's schemes, a printer port (never
// one of the machine's consoles or terminals), and, for a printer a client adds, a port that
// is there. The drivers refuse a printer on any other (for IPP, the web page and the state file
// alike), and tell the client why through errno (ENOENT a port that is not there, EPERM a
// console, ENXIO a bad Bluetooth address, EPROTONOSUPPORT another scheme).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace inkless::app {

struct DeviceFault {
    std::string message;
    int error;  // the errno that tells PAPPL's caller
};

// Why `uri` cannot be a printer's device; none when it can. `added_now`: the port must be there
// (a printer read back from the state file may be unplugged for now).
std::optional<DeviceFault> device_fault(std::string_view uri, bool added_now);

}  // namespace inkless::app
