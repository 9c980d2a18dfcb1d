// The raster conversion written the plain way, one pixel after another with the textbook
// Floyd-Steinberg loop: what the optimised conversion must equal, and what it is timed against.
#pragma once

#include <cstdint>
#include <vector>

namespace inkless::testing {

// Gray pixels (row after row) to packed rows with the filler bits first, with the arithmetic
// the library documents: errors kept 16-fold, v = ink + ((sum + 8) >> 4), a dot when v >= 128.
inline std::vector<std::uint8_t> reference_dots(const std::vector<std::uint8_t>& gray, int width,
                                                int height) {
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t nbytes = (w + 7) / 8;
    const std::size_t filler = nbytes * 8 - w;
    std::vector<std::uint8_t> out(nbytes * static_cast<std::size_t>(height), 0);
    std::vector<int> err(w * static_cast<std::size_t>(height) + 1, 0);
    auto at = [&](std::size_t x, int y) -> int& {
        return err[static_cast<std::size_t>(y) * w + x];
    };
    for (int y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            const int ink = 255 - gray[static_cast<std::size_t>(y) * w + x];
            const int v = ink + ((at(x, y) + 8) >> 4);
            const bool dot = v >= 128;
            const int e = v - (dot ? 255 : 0);
            if (x + 1 < w) at(x + 1, y) += 7 * e;
            if (y + 1 < height) {
                if (x > 0) at(x - 1, y + 1) += 3 * e;
                at(x, y + 1) += 5 * e;
                if (x + 1 < w) at(x + 1, y + 1) += e;
            }
            if (dot) {
                const std::size_t bit = filler + x;
                out[static_cast<std::size_t>(y) * nbytes + bit / 8] |=
                    static_cast<std::uint8_t>(0x80 >> (bit % 8));
            }
        }
    }
    return out;
}

// BT.601 luma of RGB pixels, rounded to nearest.
inline std::vector<std::uint8_t> reference_luma(const std::vector<std::uint8_t>& rgb) {
    std::vector<std::uint8_t> gray(rgb.size() / 3);
    for (std::size_t i = 0; i < gray.size(); ++i) {
        gray[i] = static_cast<std::uint8_t>(
            (rgb[3 * i] * 299 + rgb[3 * i + 1] * 587 + rgb[3 * i + 2] * 114 + 500) / 1000);
    }
    return gray;
}

}  // namespace inkless::testing
