// What the commands share to reach a printer: their own error kinds and the link they open.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "inkless/inkless.hpp"

namespace inkless::cli {

// The command's own checks failed (Bluetooth without an address, a malformed address, an image
// too wide for the model, a CSV file it cannot use).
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

// The link of --conn and --addr: Bluetooth to the address, or the serial device (auto-detected
// without one), its reads as `read_mode` says. `detected` receives the serial port that
// auto-detection chose, if it did.
std::unique_ptr<BaseTransport> open_link(
    const std::string& conn, const std::optional<std::string>& addr, std::string& detected,
    SerialTransport::ReadMode read_mode = SerialTransport::ReadMode::wait_for_length);

// Runs `print`; a communication failure on an auto-detected port names the port.
template <class Print>
void naming_the_port(const std::string& detected, Print&& print) {
    try {
        print();
    } catch (const CommunicationError& e) {
        // The user did not name the port; say which one went wrong.
        if (detected.empty()) throw;
        throw PortError(std::string(e.what()) + " on port " + detected);
    }
}

}  // namespace inkless::cli
