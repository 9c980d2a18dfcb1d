// BluetoothTransport: an RFCOMM stream socket on channel 1, reads bounded to 0.5 s.
#include "transport/bluetooth.hpp"

#include <bluetooth/bluetooth.h>
#include <bluetooth/rfcomm.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "transport/poll_wait.hpp"
#include "transport/system_error.hpp"

namespace inkless {

namespace {

constexpr auto kReadLimit = std::chrono::milliseconds(500);
constexpr std::uint8_t kChannel = 1;
// A write that makes no progress for this long has a printer that stopped reading.
constexpr auto kWriteStall = std::chrono::seconds(5);

}  // namespace

using detail::fail;

// Six pairs of hex digits joined by single colons. str2ba accepts far looser text and would
// quietly connect somewhere else.
bool BluetoothTransport::is_address(std::string_view text) {
    if (text.size() != 17) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (i % 3 == 2 ? c != ':' : !std::isxdigit(c)) return false;
    }
    return true;
}

BluetoothTransport::BluetoothTransport(const std::string& address)
    : _impl(std::make_unique<Impl>()) {
    if (!is_address(address)) {
        throw ArgumentError("Bluetooth address must be six colon-separated pairs of hex digits");
    }
    sockaddr_rc remote{};
    remote.rc_family = AF_BLUETOOTH;
    remote.rc_channel = kChannel;
    ::str2ba(address.c_str(), &remote.rc_bdaddr);

    detail::UniqueFd sock(::socket(AF_BLUETOOTH, SOCK_STREAM | SOCK_CLOEXEC, BTPROTO_RFCOMM));
    if (sock.get() < 0) fail("could not create Bluetooth socket");
    if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
        // Interrupted, the connection still goes on; asking again would only be refused
        // (EALREADY). Wait for it to finish and take its result.
        if (errno != EINTR) fail("could not connect to " + address);
        detail::poll_until(sock.get(), POLLOUT, detail::Clock::time_point::max());
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
            fail("could not connect to " + address);
        }
        if (error != 0) fail(error, "could not connect to " + address);
    }
    _impl->_sock = std::move(sock);
}

BluetoothTransport::BluetoothTransport(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

BluetoothTransport::~BluetoothTransport() = default;

Bytes BluetoothTransport::read(std::size_t length) {
    Bytes out(length);
    const auto deadline = detail::Clock::now() + kReadLimit;
    for (;;) {
        if (detail::poll_until(_impl->_sock.get(), POLLIN, deadline) == 0) return {};
        ssize_t n = ::recv(_impl->_sock.get(), out.data(), length, MSG_DONTWAIT);
        if (n >= 0) {
            out.resize(static_cast<std::size_t>(n));  // 0: the connection has ended
            return out;
        }
        if (errno != EINTR && errno != EAGAIN) fail("could not read from Bluetooth link");
    }
}

std::size_t BluetoothTransport::write(std::span<const std::uint8_t> data) {
    // A frame sent in part would corrupt the stream, so send until all of it is out.
    const int fd = _impl->_sock.get();
    std::size_t sent = 0;
    auto stalled_at = detail::Clock::now() + kWriteStall;
    while (sent < data.size()) {
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            sent += static_cast<std::size_t>(n);
            stalled_at = detail::Clock::now() + kWriteStall;
        } else if (errno == EAGAIN) {
            if (detail::poll_until(fd, POLLOUT, stalled_at) == 0) {
                fail(ETIMEDOUT, "printer stopped accepting data over Bluetooth");
            }
        } else if (errno != EINTR) {
            fail("could not write to Bluetooth link");
        }
    }
    return sent;
}

}  // namespace inkless
