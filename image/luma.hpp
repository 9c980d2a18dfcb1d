// Gray from 8-bit RGB with the BT.601 weights, in integers and rounded to nearest.
#pragma once

#include <cstddef>
#include <cstdint>

namespace inkless {

// L = s / 1000 with s = 299 R + 587 G + 114 B + 500, exact for every colour.
inline std::uint8_t bt601_luma(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    // Division without a divide, exact for every s up to 255500: s / 1000 = (s / 8) / 125, and
    // t / 125 = (t * 33555) >> 22 for every t = s / 8 up to 31937 (33555 * 125 - 2^22 = 71, and
    // 71 * 31937 < 2^22).
    const std::uint32_t s = 299u * r + 587u * g + 114u * b + 500u;
    return static_cast<std::uint8_t>(((s >> 3) * 33555u) >> 22);
}

// The gray of `cells` RGB pixels (three bytes each) into `gray`.
void luma_row(const std::uint8_t* rgb, std::size_t cells, std::uint8_t* gray);

}  // namespace inkless
