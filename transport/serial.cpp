// SerialTransport: a USB serial port driven with termios, reads bounded by a poll deadline.
#include "transport/serial.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "transport/poll_wait.hpp"
#include "transport/system_error.hpp"

namespace inkless {

using detail::fail;

namespace {

constexpr auto kReadLimit = std::chrono::milliseconds(500);

void apply_line_settings(int fd, const std::string& port) {
    termios tty{};
    if (::tcgetattr(fd, &tty) != 0) fail("could not configure port " + port);
    ::cfmakeraw(&tty);
    tty.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tty.c_cflag |= CS8 | CLOCAL | CREAD;
    tty.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tty.c_cc[VMIN] = 0;
    tty.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tty, B115200) != 0 || ::cfsetospeed(&tty, B115200) != 0 ||
        ::tcsetattr(fd, TCSANOW, &tty) != 0) {
        fail("could not configure port " + port);
    }
    if (::tcflush(fd, TCIFLUSH) != 0) fail("could not configure port " + port);

    // Pseudo-terminals and some adapters have no modem lines; they work without them.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIS, &lines) != 0 && errno != ENOTTY && errno != EINVAL) {
        fail("could not assert DTR and RTS on " + port);
    }
}

}  // namespace

SerialTransport::SerialTransport(const std::string& port) : _impl(std::make_unique<Impl>()) {
    const std::string device = port == "auto" ? Impl::_detect_port() : port;
    detail::UniqueFd fd(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) fail("could not open port " + device);
    // Two processes writing to one printer would interleave their frames and spoil both jobs.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            fail(EBUSY, "port " + device + " is in use by another process");
        }
        fail("could not lock port " + device);
    }
    apply_line_settings(fd.get(), device);
    _impl->_serial = std::move(fd);
}

SerialTransport::~SerialTransport() = default;

Bytes SerialTransport::read(std::size_t length) {
    const auto deadline = detail::Clock::now() + kReadLimit;
    Bytes out(length);
    std::size_t got = 0;
    while (got < length) {
        short revents = detail::poll_until(_impl->_serial.get(), POLLIN, deadline);
        if (revents == 0) break;
        ssize_t n = ::read(_impl->_serial.get(), out.data() + got, length - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) fail("could not read from port");
        // Readable but no bytes: the other end hung up (device unplugged).
        if (revents & (POLLHUP | POLLERR)) {
            fail(EIO, "port hung up");
        }
    }
    out.resize(got);
    return out;
}

std::size_t SerialTransport::write(std::span<const std::uint8_t> data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = ::write(_impl->_serial.get(), data.data() + sent, data.size() - sent);
        if (n >= 0) {
            sent += static_cast<std::size_t>(n);
        } else if (errno == EAGAIN) {
            short revents =
                detail::poll_until(_impl->_serial.get(), POLLOUT, detail::Clock::time_point::max());
            if ((revents & POLLOUT) == 0 && (revents & (POLLHUP | POLLERR))) {
                fail(EIO, "port hung up");
            }
        } else if (errno != EINTR) {
            fail("could not write to port");
        }
    }
    return sent;
}

std::string SerialTransport::Impl::_detect_port() {
    auto all_ports = list_serial_ports();
    if (all_ports.empty()) throw PortDetectionError("No serial ports detected");
    if (all_ports.size() > 1) {
        std::string msg = "Too many serial ports, please select specific one:";
        for (const auto& p : all_ports) {
            msg += "\n- " + p.device + " : " + p.description + " [" + p.hwid + "]";
        }
        throw PortDetectionError(msg);
    }
    return all_ports.front().device;
}

}  // namespace inkless
