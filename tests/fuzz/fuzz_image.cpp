// Image loading and encoding on fuzzed files: a loaded image encodes to whole rows, the same
// dots as the plain Floyd-Steinberg loop gives, and a bad file is refused with a message.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/pixels.hpp"
#include "protocol/raster.hpp"
#include "tests/support/reference_dither.hpp"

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
        const auto pixels = inkless::eight_bit_pixels(image);
        auto dots = inkless::to_dots(pixels);
        if (dots.bits.size() !=
            inkless::row_bytes(dots.width) * static_cast<std::size_t>(dots.height)) {
            std::abort();
        }
        // Loaded files are gray; the plain loop is slow and keeps a number a pixel, so only
        // images of up to 250000 pixels are compared with it.
        const auto count =
            static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height);
        if (pixels.bands == 1 && count > 0 && count <= 250'000) {
            std::vector<std::uint8_t> gray;
            gray.reserve(count);
            for (int y = 0; y < pixels.height; ++y) {
                gray.insert(gray.end(), pixels.row(y), pixels.row(y) + pixels.width);
            }
            if (dots.bits != inkless::testing::reference_dots(gray, pixels.width, pixels.height)) {
                std::abort();
            }
        }
    } catch (const inkless::ImageError& e) {
        if (std::string(e.what()).empty()) std::abort();
    }
    ::unlink(path);
    return 0;
}
