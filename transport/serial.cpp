// SerialTransport: a USB serial port driven with termios, reads bounded by a poll deadline.
#include "transport/serial.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "transport/poll_wait.hpp"
#include "transport/system_error.hpp"

namespace inkless {

using detail::fail;

namespace {

constexpr auto kReadLimit = std::chrono::milliseconds(500);
// A write that makes no progress for this long has a printer that stopped reading.
constexpr auto kWriteStall = std::chrono::seconds(5);
constexpr auto kWriteRetry = std::chrono::milliseconds(5);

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

SerialTransport::SerialTransport(const std::string& port, ReadMode read_mode)
    : _impl(std::make_unique<Impl>()) {
    const std::string device = port == "auto" ? Impl::_detect_port() : port;
    detail::UniqueFd fd(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) fail("could not open port " + device);
    // Frames written to the terminal this program runs in would scramble it (and raw mode would
    // leave it without echo or line editing): that is never the printer.
    if (::isatty(fd.get()) && ::tcgetsid(fd.get()) == ::getsid(0)) {
        throw ArgumentError("port " + device +
                            " is the terminal this program runs in, not a printer");
    }
    // Two processes writing to one printer would interleave their frames and spoil both jobs.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            fail(EBUSY, "port " + device + " is in use by another process");
        }
        fail("could not lock port " + device);
    }
    termios saved{};
    if (::tcgetattr(fd.get(), &saved) != 0) fail("could not configure port " + device);
    _impl->_port = device;
    _impl->_read_mode = read_mode;
    _impl->_serial = std::move(fd);
    _impl->_saved = saved;
    apply_line_settings(_impl->_serial.get(), device);
}

SerialTransport::Impl::~Impl() {
    if (_serial.get() < 0) return;
    // Closing waits for queued output to leave the line: a job stopped half-way would hold the
    // caller for as long as its rows take at 115200 baud. What was not sent is no use now.
    ::tcflush(_serial.get(), TCOFLUSH);
    // Best effort: after a hang-up the device has nothing left to restore.
    if (_saved) ::tcsetattr(_serial.get(), TCSANOW, &*_saved);
}

SerialTransport::~SerialTransport() = default;

const std::string& SerialTransport::port() const { return _impl->_port; }

Bytes SerialTransport::read(std::size_t length) {
    const int fd = _impl->_serial.get();
    const auto deadline = detail::Clock::now() + kReadLimit;
    Bytes out(length);
    std::size_t got = 0;
    while (got < length) {
        short revents = detail::poll_until(fd, POLLIN, deadline);
        if (revents == 0) break;
        ssize_t n = ::read(fd, out.data() + got, length - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            if (_impl->_read_mode == ReadMode::as_arrived) break;
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // A printer may answer and then go (switched off after the end of print): what arrived
        // is handed over, and the next read reports the hang-up.
        if (got > 0) break;
        if (n < 0 && errno != EIO) fail("could not read from port " + _impl->_port);
        // Readable but no bytes: the other end hung up (device unplugged).
        if (n < 0 || (revents & (POLLHUP | POLLERR)))
            fail(EIO, "port " + _impl->_port + " hung up");
    }
    out.resize(got);
    return out;
}

std::size_t SerialTransport::write(std::span<const std::uint8_t> data) {
    const int fd = _impl->_serial.get();
    std::size_t sent = 0;
    auto stalled_at = detail::Clock::now() + kWriteStall;
    while (sent < data.size()) {
        ssize_t n = ::write(fd, data.data() + sent, data.size() - sent);
        if (n >= 0) {
            sent += static_cast<std::size_t>(n);
            stalled_at = detail::Clock::now() + kWriteStall;
        } else if (errno == EAGAIN) {
            // A terminal reports room to write only once its buffer has nearly drained (at
            // 115200 baud, seconds for a full one); trying again every few milliseconds sends
            // each frame as soon as it fits, so a caller between frames is never held long.
            const auto retry = std::min(stalled_at, detail::Clock::now() + kWriteRetry);
            short revents = detail::poll_until(fd, POLLOUT, retry);
            if (revents == 0) {
                if (detail::Clock::now() < stalled_at) continue;
                fail(ETIMEDOUT, "printer stopped accepting data on port " + _impl->_port);
            }
            if ((revents & POLLOUT) == 0 && (revents & (POLLHUP | POLLERR))) {
                fail(EIO, "port " + _impl->_port + " hung up");
            }
        } else if (errno == EIO) {
            fail(EIO, "port " + _impl->_port + " hung up");
        } else if (errno != EINTR) {
            fail("could not write to port " + _impl->_port);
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
