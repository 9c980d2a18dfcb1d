#include "protocol/raster.hpp"

#include <algorithm>
#include <cstring>

#include "image/luma.hpp"

namespace inkless {

namespace {

// Floyd-Steinberg in fixed point. Errors are kept as 16 times their value, so the 7/16, 3/16,
// 5/16 and 1/16 shares are the whole numbers 7e, 3e, 5e and e and nothing is lost in division.
// A pixel's value is its inverted gray plus the sum of the shares that reached it, divided by
// 16 and rounded half up: v = ink + ((sum + 8) >> 4). v >= 128 (above the middle of 0..255,
// the tie included) gives a dot (255), else none (0); its error e = v - (dot ? 255 : 0) moves
// on. v is not clamped: the error stays within -128..128, and a source pixel of 0 or 255 with no
// incoming error passes exactly.
//
// Only the left-to-right carry of the error is serial, so rows are worked in pairs as a
// wavefront: the lower row's pixel x - 1 follows the upper row's pixel x, by which time all
// shares from above have reached it, and the two carries run side by side. Everything that is
// not serial is done a row at a time in passes the compiler vectorises: ink and the rounding
// as one term per pixel (16 * ink + 8, to which the shares are added and which >> 4 turns into
// ink + rounded shares) before, and the packing of the dots after.

// A pixel's term before any shares: 16 * (255 - gray) + 8.
inline int ink_term(std::uint8_t gray) { return ((255 - gray) << 4) + 8; }

// A row's terms, into `terms`, or added to the shares that `terms` holds.
void set_ink_terms(const std::uint8_t* __restrict gray, std::size_t cells, int* __restrict terms) {
    for (std::size_t x = 0; x < cells; ++x) terms[x] = ink_term(gray[x]);
}

void add_ink_terms(const std::uint8_t* __restrict gray, std::size_t cells, int* __restrict terms) {
    for (std::size_t x = 0; x < cells; ++x) terms[x] += ink_term(gray[x]);
}

// One pixel: its dot for its term and the carry from the left, and its error; the carry moves on.
inline int diffuse(int term, int& carry, std::uint8_t& dot) {
    const int v = (term + carry) >> 4;
    // A mask, not a branch: in dithered areas the choice is as good as random. All ones when
    // v >= 128, as v - 128 + 2^31 then has its top bit set (for every v above -2^31 + 127).
    const int dot_mask = static_cast<int>(static_cast<unsigned>(v) + 0x7FFFFF80u) >> 31;
    const int e = v - (dot_mask & 255);
    carry = 7 * e;
    dot = static_cast<std::uint8_t>(dot_mask);
    return e;
}

// Eight dot bytes (0 or 0xFF), first pixel first, as one byte whose high bit is the first pixel.
inline std::uint8_t pack8(const std::uint8_t* dots) {
    std::uint64_t lanes;
    std::memcpy(&lanes, dots, sizeof lanes);
    // Lanes are little-endian. Byte i (now 0 or 1) times byte 7 - i of the constant, 2^(7 - i),
    // lands as bit 7 - i of the top byte; the lower bytes collect other products, none of which
    // carries into the top byte.
    return static_cast<std::uint8_t>(((lanes & 0x0101010101010101ULL) * 0x8040201008040201ULL) >>
                                     56);
}

void pack_row(const std::vector<std::uint8_t>& dots, std::uint8_t* packed, std::size_t nbytes) {
    for (std::size_t i = 0; i < nbytes; ++i) packed[i] = pack8(dots.data() + 8 * i);
}

// A row's gray values: the row itself when it is gray, else converted into `scratch`.
template <int Bands>
const std::uint8_t* gray_row(const std::uint8_t* row, std::size_t cells,
                             std::vector<std::uint8_t>& scratch) {
    if constexpr (Bands == 1) {
        return row;
    } else {
        luma_row(row, cells, scratch.data());
        return scratch.data();
    }
}

template <int Bands>
void dither_rows(const PixelRows& src, DotRaster& out) {
    const std::size_t cells = static_cast<std::size_t>(src.width);
    const std::size_t nbytes = row_bytes(src.width);
    const std::size_t filler = nbytes * 8 - cells;
    // The upper row's terms start as the shares from the row above; each is replaced by the
    // shares for the row below once it has been read.
    std::vector<int> upper_terms(cells, 0), lower_terms(cells);
    // Dot bytes, filler first, so that packing needs no shifts.
    std::vector<std::uint8_t> upper_dots(nbytes * 8, 0), lower_dots(nbytes * 8, 0);
    std::uint8_t* const dot_a = upper_dots.data() + filler;
    std::uint8_t* const dot_b = lower_dots.data() + filler;
    int* const term_a = upper_terms.data();
    const int* const term_b = lower_terms.data();
    int* const below = term_a;
    std::vector<std::uint8_t> scratch(Bands == 3 ? cells : 0);

    int y = 0;
    for (; y + 1 < src.height && cells >= 2; y += 2) {
        add_ink_terms(gray_row<Bands>(src.row(y), cells, scratch), cells, term_a);
        set_ink_terms(gray_row<Bands>(src.row(y + 1), cells, scratch), cells, lower_terms.data());
        // a1, a2 (b1, b2): the errors of the upper (lower) row's last two pixels.
        int carry_a = 0, carry_b = 0;
        int a2 = diffuse(term_a[0], carry_a, dot_a[0]);
        int a1 = diffuse(term_a[1], carry_a, dot_a[1]);
        int b2 = 0;
        int b1 = diffuse(term_b[0] + 5 * a2 + 3 * a1, carry_b, dot_b[0]);
        for (std::size_t x = 2; x < cells; ++x) {
            const int ea = diffuse(term_a[x], carry_a, dot_a[x]);
            const int eb = diffuse(term_b[x - 1] + a2 + 5 * a1 + 3 * ea, carry_b, dot_b[x - 1]);
            below[x - 2] = b2 + 5 * b1 + 3 * eb;
            a2 = a1;
            a1 = ea;
            b2 = b1;
            b1 = eb;
        }
        const int eb = diffuse(term_b[cells - 1] + a2 + 5 * a1, carry_b, dot_b[cells - 1]);
        below[cells - 2] = b2 + 5 * b1 + 3 * eb;
        below[cells - 1] = b1 + 5 * eb;
        pack_row(upper_dots, out.bits.data() + static_cast<std::size_t>(y) * nbytes, nbytes);
        pack_row(lower_dots, out.bits.data() + static_cast<std::size_t>(y + 1) * nbytes, nbytes);
    }
    // One row at a time: the last row of an odd count, and every row of an image 1 pixel wide.
    for (; y < src.height; ++y) {
        add_ink_terms(gray_row<Bands>(src.row(y), cells, scratch), cells, term_a);
        int carry = 0, e1 = 0, e2 = 0;
        for (std::size_t x = 0; x < cells; ++x) {
            const int e = diffuse(term_a[x], carry, dot_a[x]);
            if (x > 0) below[x - 1] = e2 + 5 * e1 + 3 * e;
            e2 = e1;
            e1 = e;
        }
        below[cells - 1] = e2 + 5 * e1;
        pack_row(upper_dots, out.bits.data() + static_cast<std::size_t>(y) * nbytes, nbytes);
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
    if (y < 0 || y > 0xFFFF)
        throw ArgumentError("row index " + std::to_string(y) + " exceeds 65535");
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
