// A program written from the installed header alone, with a link of its own: a raw terminal
// driven with plain POSIX calls, kept to the header's contract for BaseTransport. It prints a
// small image on the printer at the path it is given and reads back what the printer reports.
//   own-link /dev/pts/N
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <inkless/inkless.hpp>
#include <iostream>
#include <string_view>
#include <system_error>

namespace {

class TerminalLink : public inkless::BaseTransport {
  public:
    explicit TerminalLink(const char* path) : _fd(::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (_fd < 0) throw std::system_error(errno, std::generic_category(), path);
        termios tty{};
        ::tcgetattr(_fd, &tty);
        ::cfmakeraw(&tty);
        ::tcsetattr(_fd, TCSANOW, &tty);
    }
    ~TerminalLink() override { ::close(_fd); }

    // The first bytes that arrive within half a second, or none.
    inkless::Bytes read(std::size_t length) override {
        pollfd pfd{_fd, POLLIN, 0};
        if (::poll(&pfd, 1, 500) <= 0) return {};
        inkless::Bytes out(length);
        const ssize_t n = ::read(_fd, out.data(), length);
        if (n < 0) throw std::system_error(errno, std::generic_category(), "read");
        out.resize(static_cast<std::size_t>(n));
        return out;
    }

    std::size_t write(std::span<const std::uint8_t> data) override {
        std::size_t sent = 0;
        while (sent < data.size()) {
            const ssize_t n = ::write(_fd, data.data() + sent, data.size() - sent);
            if (n < 0 && errno != EINTR) {
                throw std::system_error(errno, std::generic_category(), "write");
            }
            if (n > 0) sent += static_cast<std::size_t>(n);
        }
        return sent;
    }

  private:
    int _fd;
};

int fail(std::string_view what) {
    std::cerr << "own-link: " << what << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return fail("usage: own-link DEVICE");
    if (std::string_view(inkless::version()) != INKLESS_VERSION_STRING) {
        return fail("library and header versions differ");
    }

    int traffic_lines = 0;
    inkless::set_log_handler(
        [&traffic_lines](const inkless::LogRecord& line) {
            if (line.level == inkless::LogLevel::debug && line.function == "_log_buffer") {
                ++traffic_lines;
            }
        },
        inkless::LogLevel::debug);

    // Errors are caught by their base classes across the library's boundary.
    try {
        inkless::Image::load("/nonexistent/label.png");
        return fail("a missing file loaded");
    } catch (const inkless::Error&) {
    }

    try {
        inkless::PrinterClient printer(std::make_unique<TerminalLink>(argv[1]));
        try {
            printer.set_label_density(9);
            return fail("density 9 was sent");
        } catch (const inkless::ArgumentError&) {
        }

        const auto model = inkless::find_model("D110");
        if (!model || model->printhead_width != 96) return fail("no D110 in the model table");

        // An 8 x 2 image: a dark left half on both rows.
        const std::uint8_t pixels[] = {0, 0, 0, 0, 255, 255, 255, 255,
                                       0, 0, 0, 0, 255, 255, 255, 255};
        printer.print_image(inkless::Image::from_pixels(8, 2, 1, pixels), 3);

        const auto version = printer.get_info(inkless::InfoEnum::SOFTVERSION);
        if (!version) return fail("no software version");
        std::cout << "printed; software version " << std::get<double>(*version) << "; "
                  << (traffic_lines > 0 ? "traffic logged" : "no traffic logged") << "\n";
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return 0;
}
