// BluetoothTransport's state: the connected RFCOMM socket.
#pragma once

#include "inkless/inkless.hpp"
#include "transport/unique_fd.hpp"

namespace inkless {

struct BluetoothTransport::Impl {
    detail::UniqueFd _sock;
};

}  // namespace inkless
