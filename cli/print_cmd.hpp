// The print command: one print of one image, from the parsed options to the printer's
// acknowledgement.
#pragma once

#include <optional>
#include <string>

#include "cli/link.hpp"
#include "inkless/inkless.hpp"

namespace inkless::cli {

// Raises the error of whatever step fails; returns once the printer acknowledged the print.
void print_cmd(const std::string& model, const std::string& conn,
               const std::optional<std::string>& addr, int density, const std::string& rotate,
               const std::string& image, bool verbose);

}  // namespace inkless::cli
