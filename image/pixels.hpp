// An image's pixels as 8-bit rows, ready for the raster conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "image/luma.hpp"
#include "inkless/inkless.hpp"

namespace inkless {

struct PixelRows {
    int width = 0;
    int height = 0;
    int bands = 1;  // 1: gray, 3: R, G, B
    const std::uint8_t* data = nullptr;
    std::size_t stride = 0;            // bytes from one row to the next
    std::shared_ptr<const void> keep;  // holds the memory behind `data`

    const std::uint8_t* row(int y) const { return data + static_cast<std::size_t>(y) * stride; }
};

// The image as 8-bit gray or RGB: alpha composited over white, palette and CMYK through sRGB,
// 16-bit samples reduced to 8 bits. Gray and RGB 8-bit images are handed over without a copy.
PixelRows eight_bit_pixels(const Image& image);

// The gray of one row of `cells` pixels of `Bands` bands (1 or 3): the row itself when it is
// gray, else its luma written into `scratch` (`cells` bytes).
template <int Bands>
const std::uint8_t* gray_row(const std::uint8_t* row, std::size_t cells, std::uint8_t* scratch) {
    static_assert(Bands == 1 || Bands == 3);
    if constexpr (Bands == 1) {
        return row;
    } else {
        luma_row(row, cells, scratch);
        return scratch;
    }
}

}  // namespace inkless
