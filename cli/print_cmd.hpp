// The print command: one print of one image, from the parsed options to the printer's
// acknowledgement.
#pragma once

#include <optional>
#include <string>

#include "inkless/inkless.hpp"

namespace inkless::cli {

// The command's own checks failed (Bluetooth without an address, a malformed address, an image
// too wide for the model).
class UsageError : public Error {
  public:
    using Error::Error;
};

// The printer on an auto-detected port stopped answering, or answered nonsense; the message
// names the port.
class PortError : public Error {
  public:
    using Error::Error;
};

// Raises the error of whatever step fails; returns once the printer acknowledged the print.
void print_cmd(const std::string& model, const std::string& conn,
               const std::optional<std::string>& addr, int density, const std::string& rotate,
               const std::string& image, bool verbose);

}  // namespace inkless::cli
