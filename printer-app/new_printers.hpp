// Which printers the server creates. A name is stored in the state file a line at a time and
// shown in URIs, web pages and the log; a device is one of this application's schemes; and a
// printer a client adds is on a port that is there.
//
// PAPPL 1.3.1 faults worked around here: it takes any name, so one holding a line break was
// written into the state file and cost every printer after it on the next start; and it takes
// any device URI, a port that is not there among them, or one of its own schemes that this
// application's driver cannot drive; and a printer created without an id shows printer-id 0
// until the next start, so that delete and modify cannot find it, and is not advertised by
// DNS-SD until then either. PAPPL creates each printer (for IPP, the web page and the
// state file alike) through papplPrinterCreate, which the application provides: a printer it
// refuses is not made, and the client is told why through errno (EINVAL a name, ENOENT a port
// that is not there, ENXIO a bad Bluetooth address, EPROTONOSUPPORT another scheme).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace inkless::app {

// The longest name kept, in bytes.
inline constexpr std::size_t kLongestPrinterName = 127;

// Why `name` cannot be a printer's name; none when it can.
std::optional<std::string> name_fault(std::string_view name);

struct DeviceFault {
    std::string message;
    int error;  // the errno that tells PAPPL's caller
};

// Why `uri` cannot be a printer's device; none when it can. `added_now`: the port must be there
// (a printer read back from the state file may be unplugged for now).
std::optional<DeviceFault> device_fault(std::string_view uri, bool added_now);

// While one lives on a thread, printers created there are read back from the state file.
class ReadingState {
  public:
    ReadingState();
    ~ReadingState();
    ReadingState(const ReadingState&) = delete;
    ReadingState& operator=(const ReadingState&) = delete;
};

}  // namespace inkless::app
