// One line of 1-bit raster as 8-bit gray, for the application and its CUPS filter alike.
#pragma once

#include <cstddef>
#include <cstdint>

namespace inkless::app {

// Expands `width` pixels of `bits` (most significant bit first), from pixel `left` on, into
// `gray`: a set bit is black when `set_is_black` (CUPS' Black colour space), white otherwise.
inline void expand_one_bit(const std::uint8_t* bits, std::size_t left, std::size_t width,
                           bool set_is_black, std::uint8_t* gray) {
    for (std::size_t x = 0; x < width; ++x) {
        const std::size_t at = left + x;
        const bool set = (bits[at / 8] >> (7 - at % 8)) & 1;
        gray[x] = set == set_is_black ? 0 : 255;
    }
}

}  // namespace inkless::app
