// What a job request's print-color-mode is taken as.
//
// PAPPL 1.3.1 fault worked around here: it refuses a job whose print-color-mode it does not
// support even when the client lets it substitute (ipp-attribute-fidelity false, the default),
// as IPP asks a printer to do. CUPS's IPP Everywhere queues send "color" for every choice but
// their grayscale ones (their bi-level choice among them), and their jobs were cancelled. PAPPL
// handles every printer request through _papplPrinterProcessIPP, which the application
// provides: an unsupported mode becomes the printer's choice ("auto") first, and the answer says
// so (successful-ok-ignored-or-substituted-attributes, the value in its unsupported group).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace inkless::app {

// The print-color-mode that replaces `mode` in a job request; none when the printer takes
// `mode`, or the client asks for fidelity.
std::optional<std::string> substitute_color_mode(std::string_view mode, bool fidelity);

}  // namespace inkless::app
