// SerialTransport's state: the open, locked and configured port.
#pragma once

#include <string>

#include "inkless/inkless.hpp"
#include "transport/unique_fd.hpp"

namespace inkless {

struct SerialTransport::Impl {
    // The one serial port present; PortDetectionError when there is none or more than one.
    static std::string _detect_port();

    detail::UniqueFd _serial;
};

}  // namespace inkless
