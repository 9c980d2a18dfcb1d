// SerialTransport's state: the open, locked and configured port, and the line settings it had.
#pragma once

#include <termios.h>

#include <optional>
#include <string>

#include "inkless/inkless.hpp"
#include "transport/unique_fd.hpp"

namespace inkless {

struct SerialTransport::Impl {
    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    // Gives the device back with the line settings it had (a terminal stays usable).
    ~Impl();

    // The one serial port present; PortDetectionError when there is none or more than one.
    static std::string _detect_port();

    std::string _port;
    ReadMode _read_mode = ReadMode::wait_for_length;
    detail::UniqueFd _serial;
    std::optional<termios> _saved;
};

}  // namespace inkless
