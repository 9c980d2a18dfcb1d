#include "protocol/raster.hpp"

#include <algorithm>

namespace inkless {

namespace {

// BT.601 luma in integers, rounded to nearest.
inline int luma(const std::uint8_t* rgb) {
    return (rgb[0] * 299 + rgb[1] * 587 + rgb[2] * 114 + 500) / 1000;
}

// Floyd-Steinberg in fixed point. Errors are kept as 16 times their value, so the 7/16, 3/16,
// 5/16 and 1/16 shares are the whole numbers 7e, 3e, 5e and e and nothing is lost in division.
// A pixel's value is its inverted gray plus the sum of the shares that reached it, divided by
// 16 and rounded half up: v = ink + ((sum + 8) >> 4). v >= 128 (above the middle of 0..255,
// the tie included) gives a dot (255), else none (0); its error e = v - (dot ? 255 : 0) moves
// on. v is not clamped: the error stays within -128..128, and a source pixel of 0 or 255 with no
// incoming error passes exactly.
template <int Bands>
void dither_rows(const PixelRows& src, DotRaster& out) {
    const int w = src.width;
    const std::size_t nbytes = row_bytes(w);
    const int filler = static_cast<int>(nbytes * 8) - w;
    // One guard cell on each side, so the edge pixels need no tests.
    std::vector<int> below(static_cast<std::size_t>(w) + 2, 0);
    std::vector<int> next(static_cast<std::size_t>(w) + 2, 0);
    std::vector<std::uint8_t> ink(static_cast<std::size_t>(w));

    for (int y = 0; y < src.height; ++y) {
        const std::uint8_t* row = src.row(y);
        for (int x = 0; x < w; ++x) {
            const int gray = Bands == 3 ? luma(row + 3 * x) : row[x];
            ink[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(255 - gray);
        }
        std::uint8_t* packed = out.bits.data() + static_cast<std::size_t>(y) * nbytes;
        int carry = 0;        // 7e from the left neighbour
        int bit = filler;     // position of the pixel counted from the row's first bit
        unsigned acc = 0;     // the byte being filled
        int* here = below.data() + 1;
        int* down = next.data() + 1;
        for (int x = 0; x < w; ++x) {
            const int v = ink[static_cast<std::size_t>(x)] + ((here[x] + carry + 8) >> 4);
            const int dot = v >= 128;
            const int e = v - (dot ? 255 : 0);
            carry = 7 * e;
            down[x - 1] += 3 * e;
            down[x] += 5 * e;
            down[x + 1] += e;
            acc = (acc << 1) | static_cast<unsigned>(dot);
            if ((++bit & 7) == 0) {
                *packed++ = static_cast<std::uint8_t>(acc);
                acc = 0;
            }
        }
        std::swap(below, next);
        std::fill(next.begin(), next.end(), 0);
    }
}

}  // namespace

DotRaster to_dots(const PixelRows& source) {
    if (source.width <= 0 && source.height > 0) {
        throw ArgumentError("an image 0 pixels wide has no row to pack");
    }
    DotRaster out;
    out.width = std::max(source.width, 0);
    out.height = std::max(source.height, 0);
    out.bits.assign(row_bytes(out.width) * static_cast<std::size_t>(out.height), 0);
    if (out.bits.empty()) return out;
    if (source.bands == 3) {
        dither_rows<3>(source, out);
    } else {
        dither_rows<1>(source, out);
    }
    return out;
}

Bytes row_frame_data(int y, std::span<const std::uint8_t> line_data) {
    if (y < 0 || y > 0xFFFF) throw ArgumentError("row index " + std::to_string(y) + " exceeds 65535");
    Bytes data;
    data.reserve(raster::kRowHeaderSize + line_data.size());
    data.push_back(static_cast<std::uint8_t>(y >> 8));
    data.push_back(static_cast<std::uint8_t>(y & 0xFF));
    data.insert(data.end(), {0, 0, 0, 1});  // counts 0, 0, 0, then 1
    data.insert(data.end(), line_data.begin(), line_data.end());
    return data;
}

std::optional<NiimbotPacket> RasterFrames::next() {
    if (!_dots) _dots = to_dots(eight_bit_pixels(_image));
    if (_row >= _dots->height) return std::nullopt;
    const int y = _row++;
    return NiimbotPacket(raster::kRowFrameType, row_frame_data(y, _dots->row(y)));
}

}  // namespace inkless
