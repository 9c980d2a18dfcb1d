// Which printer names the server keeps: a name is stored in the state file a line at a time,
// and shown in URIs, web pages and the log.
//
// PAPPL 1.3.1 fault worked around here: it takes any name, so one holding a line break was
// written into the state file and cost every printer after it on the next start. PAPPL creates
// each printer (for IPP, the web page and the state file alike) through papplPrinterCreate,
// which the application provides: a name it refuses makes no printer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace inkless::app {

// The longest name kept, in bytes.
inline constexpr std::size_t kLongestPrinterName = 127;

// Why `name` cannot be a printer's name; none when it can.
std::optional<std::string> name_fault(std::string_view name);

}  // namespace inkless::app
