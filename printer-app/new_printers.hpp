// Which devices a printer may be on: one of this application's schemes, a printer port (never
// one of the machine's consoles or terminals, nor a device of another kind such as /dev/null),
// and, for a printer a client adds, a port that is there. The drivers refuse a printer on any
// other (for IPP, the web page and the state file alike), and tell the client why through errno
// (ENOENT a port that is not there, EPERM a console or a device that is no port, ENXIO a bad
// Bluetooth address, EPROTONOSUPPORT another scheme).
#pragma once

#include <optional>
#include <string_view>

#include "printer-app/devices.hpp"

namespace inkless::app {

// Why `uri` cannot be a printer's device; none when it can. `added_now`: the port must be there
// (a printer read back from the state file may be unplugged for now).
std::optional<DeviceFault> device_fault(std::string_view uri, bool added_now);

}  // namespace inkless::app
