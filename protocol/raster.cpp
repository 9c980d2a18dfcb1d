#include "protocol/raster.hpp"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// Only the left-to-right carry of the error is serial, so rows are worked as a wavefront: a row's
// pixel follows the pixel above-right of it, by which time all shares from above have reached
// it, and the carries of the rows run side by side. Eight rows go in vector lanes where the
// processor has them (SSE2, which every x86-64 has), else pairs of rows: the lower row's pixel
// x - 1 follows the upper row's pixel x. Everything that is not serial is done a row at a time
// in passes the compiler vectorises: ink and the rounding as one term per pixel (16 * ink + 8,
// to which the shares are added and which >> 4 turns into ink + rounded shares) before, and the
// packing of the dots after.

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

template <int Bands>
[[gnu::always_inline]] inline void dither_rows(const PixelRows& src, DotRaster& out) {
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
        add_ink_terms(gray_row<Bands>(src.row(y), cells, scratch.data()), cells, term_a);
        set_ink_terms(gray_row<Bands>(src.row(y + 1), cells, scratch.data()), cells,
                      lower_terms.data());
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
        add_ink_terms(gray_row<Bands>(src.row(y), cells, scratch.data()), cells, term_a);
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

#if defined(__SSE2__)

// The same wavefront eight rows deep, one row in each 16-bit lane of a vector, each row two
// pixels behind the one above it: at step t, lane k works pixel t - 2k, by when the errors of the
// three pixels above it (lane k - 1's pixels t - 2k - 1 .. t - 2k + 1, from steps t - 3 .. t - 1)
// are all known. Same arithmetic, in 16 bits: no value leaves -8200..8200.
constexpr int kLanes = 8;
constexpr std::size_t kLag = 2;
// Widths the lanes take: narrow rows would spend most steps waiting, and step numbers are 16-bit.
constexpr std::size_t kMinLaneWidth = 16;
constexpr std::size_t kMaxLaneWidth = 8192;

// Eight vectors of eight 16-bit values, turned so that vector i holds everyone's value i.
inline void transpose8x8(__m128i r[8]) {
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4);
    r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5);
    r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6);
    r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7);
    r[7] = _mm_unpackhi_epi64(b3, b7);
}

template <int Bands>
[[gnu::always_inline]] inline void dither_lanes(const PixelRows& src, DotRaster& out) {
    const std::size_t cells = static_cast<std::size_t>(src.width);
    const std::size_t nbytes = row_bytes(src.width);
    const std::size_t filler = nbytes * 8 - cells;
    // Until the last lane has worked the last pixel, in whole blocks of eight steps.
    const std::size_t steps = (cells + kLag * (kLanes - 1) + 7) / 8 * 8;
    // Per lane, by step: its terms (zero where it has no pixel) and its dots, after 8 bytes of
    // room for the first row's filler.
    std::vector<std::int16_t> terms(kLanes * steps);
    const std::size_t dot_stride = steps + 8;
    std::vector<std::uint8_t> dots(kLanes * dot_stride, 0);
    std::vector<int> above(cells, 0);  // shares for a group's first row from the row above it
    // The last lane's error by step, one place on: the errors of the group's last row, with zeros
    // around them.
    std::vector<int> last_errors(steps + 2, 0);
    std::vector<std::uint8_t> scratch(Bands == 3 ? cells : 0);

    const __m128i one = _mm_set1_epi16(1);
    const __m128i lane_start = _mm_setr_epi16(0, 2, 4, 6, 8, 10, 12, 14);
    const __m128i lane_end = _mm_add_epi16(lane_start, _mm_set1_epi16(static_cast<short>(cells)));

    for (int top = 0; top < src.height; top += kLanes) {
        const int rows = std::min(kLanes, src.height - top);
        std::fill(terms.begin(), terms.end(), std::int16_t{0});
        for (int k = 0; k < rows; ++k) {
            const std::uint8_t* gray = gray_row<Bands>(src.row(top + k), cells, scratch.data());
            std::int16_t* lane = terms.data() + static_cast<std::size_t>(k) * steps +
                                 kLag * static_cast<std::size_t>(k);
            // Only the group's first row has shares from above before it starts.
            for (std::size_t x = 0; x < cells; ++x) {
                lane[x] = static_cast<std::int16_t>(ink_term(gray[x]) + (k == 0 ? above[x] : 0));
            }
        }
        __m128i e1 = _mm_setzero_si128(), e2 = e1, e3 = e1;
        __m128i step = _mm_setzero_si128();
        for (std::size_t first = 0; first < steps; first += 8) {
            __m128i block[8];
            for (int k = 0; k < kLanes; ++k) {
                block[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                    terms.data() + static_cast<std::size_t>(k) * steps + first));
            }
            transpose8x8(block);  // block[i]: every lane's term at step first + i
            for (int i = 0; i < 8; ++i) {
                // The term, with 5/16 and 1/16 of the errors above and above-left moved down one
                // lane; the newest errors, 7/16 from the left and 3/16 from above-right, come last
                // so that the step waits for as little as it can.
                const __m128i older = _mm_add_epi16(_mm_add_epi16(e2, _mm_slli_epi16(e2, 2)), e3);
                const __m128i base = _mm_add_epi16(block[i], _mm_slli_si128(older, 2));
                const __m128i newest =
                    _mm_add_epi16(_mm_sub_epi16(_mm_slli_epi16(e1, 3), e1),
                                  _mm_slli_si128(_mm_add_epi16(e1, _mm_slli_epi16(e1, 1)), 2));
                const __m128i v = _mm_srai_epi16(_mm_add_epi16(base, newest), 4);
                // Lanes with a pixel at this step: 2k <= step < 2k + width.
                const __m128i active =
                    _mm_and_si128(_mm_cmpgt_epi16(_mm_add_epi16(step, one), lane_start),
                                  _mm_cmpgt_epi16(lane_end, step));
                const __m128i above_middle = _mm_cmpgt_epi16(v, _mm_set1_epi16(127));
                const __m128i e = _mm_and_si128(
                    _mm_sub_epi16(v, _mm_and_si128(above_middle, _mm_set1_epi16(255))), active);
                const __m128i dot = _mm_and_si128(above_middle, active);
                e3 = e2;
                e2 = e1;
                e1 = e;
                block[i] = dot;
                last_errors[first + static_cast<std::size_t>(i) + 1] =
                    static_cast<std::int16_t>(_mm_extract_epi16(e, 7));
                step = _mm_add_epi16(step, one);
            }
            transpose8x8(block);  // block[k]: lane k's dots at steps first .. first + 7
            for (int k = 0; k < kLanes; ++k) {
                _mm_storel_epi64(
                    reinterpret_cast<__m128i*>(
                        dots.data() + static_cast<std::size_t>(k) * dot_stride + 8 + first),
                    _mm_packs_epi16(block[k], block[k]));
            }
        }
        for (int k = 0; k < rows; ++k) {
            // The filler bytes before a row are steps at which its lane had no pixel: no dots.
            const std::uint8_t* row_dots = dots.data() + static_cast<std::size_t>(k) * dot_stride +
                                           8 + kLag * static_cast<std::size_t>(k) - filler;
            std::uint8_t* packed = out.bits.data() + static_cast<std::size_t>(top + k) * nbytes;
            for (std::size_t i = 0; i < nbytes; ++i) packed[i] = pack8(row_dots + 8 * i);
        }
        // The shares of the group's last row for the next group's first: pixel x gets the
        // errors of x - 1, x and x + 1, found at steps x + 13, x + 14 and x + 15.
        const int* e = last_errors.data() + kLag * (kLanes - 1);
        for (std::size_t x = 0; x < cells; ++x) above[x] = e[x] + 5 * e[x + 1] + 3 * e[x + 2];
    }
}

#endif

// The conversion, inlined whole into each instruction set's copy below.
[[gnu::always_inline]] inline void dither_inline(const PixelRows& source, DotRaster& out) {
#if defined(__SSE2__)
    const auto width = static_cast<std::size_t>(out.width);
    if (width >= kMinLaneWidth && width <= kMaxLaneWidth) {
        if (source.bands == 3) {
            dither_lanes<3>(source, out);
        } else {
            dither_lanes<1>(source, out);
        }
        return;
    }
#endif
    if (source.bands == 3) {
        dither_rows<3>(source, out);
    } else {
        dither_rows<1>(source, out);
    }
}

void dither_baseline(const PixelRows& source, DotRaster& out) { dither_inline(source, out); }

#if defined(__x86_64__)
// Also built for AVX2, whose three-operand instructions spare the vector loop the copies that
// SSE2's two-operand ones need. Chosen by hand rather than by target_clones, which clang 19
// cannot link where the clone inlines library templates.
__attribute__((target("avx2"))) void dither_avx2(const PixelRows& source, DotRaster& out) {
    dither_inline(source, out);
}
#endif

void dither(const PixelRows& source, DotRaster& out) {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) {
        dither_avx2(source, out);
        return;
    }
#endif
    dither_baseline(source, out);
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
    dither(source, out);
    return out;
}

Bytes row_frame_data(int y, std::span<const std::uint8_t> line_data) {
    if (y < 0 || y > 0xFFFF)
        throw ArgumentError("row index " + std::to_string(y) + " exceeds 65535");
    // Made at its size and filled in place: one allocation a row, and nothing for gcc 14's
    // -O3 to mistake for freeing a moved pointer (its free-nonheap-object warning).
    Bytes data(raster::kRowHeaderSize + line_data.size());
    data[0] = static_cast<std::uint8_t>(y >> 8);
    data[1] = static_cast<std::uint8_t>(y & 0xFF);
    data[5] = 1;  // counts 0, 0, 0, then 1
    std::copy(line_data.begin(), line_data.end(), data.begin() + raster::kRowHeaderSize);
    return data;
}

std::optional<NiimbotPacket> RasterFrames::next() {
    if (!_dots) _dots = to_dots(eight_bit_pixels(_image));
    if (_row >= _dots->height) return std::nullopt;
    const int y = _row++;
    return NiimbotPacket(raster::kRowFrameType, row_frame_data(y, _dots->row(y)));
}

}  // namespace inkless
