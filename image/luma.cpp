#include "image/luma.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace inkless {

namespace {

void scalar_luma_row(const std::uint8_t* rgb, std::size_t cells, std::uint8_t* gray) {
    for (std::size_t x = 0; x < cells; ++x) {
        gray[x] = bt601_luma(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]);
    }
}

}  // namespace

#if defined(__x86_64__)

// Three-byte pixels need byte shuffles to vectorise, which the x86-64 baseline lacks, so the row
// is written out for AVX2 as well, taken when the processor has it.
#define INKLESS_AVX2 __attribute__((target("avx2")))

namespace {

// Pixels 0-3 from `low` and 4-7 from `high`, one group of four (twelve bytes) per 128-bit lane.
INKLESS_AVX2 inline __m256i four_and_four(const std::uint8_t* low, const std::uint8_t* high) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// s / 8 of each of the eight pixels, as 32-bit numbers: R and G side by side as 16-bit pairs
// times (299, 587), plus B beside a 1 times (114, 500).
INKLESS_AVX2 inline __m256i eighth_sums(__m256i pixels) {
    const __m256i rg_order = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1));
    const __m256i b_order = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1));
    const __m256i rg = _mm256_shuffle_epi8(pixels, rg_order);
    const __m256i b_one =
        _mm256_or_si256(_mm256_shuffle_epi8(pixels, b_order), _mm256_set1_epi32(1 << 16));
    const __m256i s =
        _mm256_add_epi32(_mm256_madd_epi16(rg, _mm256_set1_epi32((587 << 16) | 299)),
                         _mm256_madd_epi16(b_one, _mm256_set1_epi32((500 << 16) | 114)));
    return _mm256_srli_epi32(s, 3);
}

// Sixteen pixels a step. t = s / 8 fits 16 bits (at most 31937), where (t * 33555) >> 22 is the
// high half of the 16-bit product shifted by 6.
INKLESS_AVX2 void avx2_luma_row(const std::uint8_t* rgb, std::size_t cells, std::uint8_t* gray) {
    std::size_t x = 0;
    // Each group of four is read as 16 bytes: the last read, at byte 36 of the step, must end
    // inside the row.
    for (; 3 * x + 52 <= 3 * cells; x += 16) {
        const std::uint8_t* p = rgb + 3 * x;
        const __m256i low = eighth_sums(four_and_four(p, p + 12));        // pixels 0-3 | 4-7
        const __m256i high = eighth_sums(four_and_four(p + 24, p + 36));  // 8-11 | 12-15
        const __m256i t = _mm256_packs_epi32(low, high);                  // 0-3, 8-11 | 4-7, 12-15
        const __m256i l = _mm256_srli_epi16(
            _mm256_mulhi_epu16(t, _mm256_set1_epi16(static_cast<short>(33555))), 6);
        // Bytes in groups of four: 0-3, 8-11, (again) | 4-7, 12-15, (again); put in order.
        const __m256i bytes = _mm256_permutevar8x32_epi32(
            _mm256_packus_epi16(l, l), _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(gray + x), _mm256_castsi256_si128(bytes));
    }
    scalar_luma_row(rgb + 3 * x, cells - x, gray + x);
}

}  // namespace

void luma_row(const std::uint8_t* rgb, std::size_t cells, std::uint8_t* gray) {
    if (__builtin_cpu_supports("avx2")) {
        avx2_luma_row(rgb, cells, gray);
    } else {
        scalar_luma_row(rgb, cells, gray);
    }
}

#else

void luma_row(const std::uint8_t* rgb, std::size_t cells, std::uint8_t* gray) {
    scalar_luma_row(rgb, cells, gray);
}

#endif

}  // namespace inkless
