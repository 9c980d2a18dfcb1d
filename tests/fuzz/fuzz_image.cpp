// Image loading and encoding on fuzzed files: a loaded image encodes to whole rows, and a bad
// file is refused with a message.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/pixels.hpp"
#include "protocol/raster.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    char path[] = "/tmp/inkless-fuzz-image-XXXXXX";
    int fd = ::mkstemp(path);
    if (fd < 0) return 0;
    if (::write(fd, data, size) != static_cast<ssize_t>(size)) {
        ::close(fd);
        ::unlink(path);
        return 0;
    }
    ::close(fd);
    try {
        auto image = inkless::Image::load(path);
        auto dots = inkless::to_dots(inkless::eight_bit_pixels(image));
        if (dots.bits.size() !=
            inkless::row_bytes(dots.width) * static_cast<std::size_t>(dots.height)) {
            std::abort();
        }
    } catch (const std::runtime_error& e) {
        if (std::string(e.what()).empty()) std::abort();
    }
    ::unlink(path);
    return 0;
}
