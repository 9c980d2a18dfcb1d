// Gray from RGB: exact BT.601 rounding for every colour, in rows of every length a step can
// leave behind.
#include "image/luma.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/reference_dither.hpp"

namespace inkless {
namespace {

TEST(Luma, EveryColourIsRoundedExactly) {
    // All 2^24 colours, 4096 to a row; rows that end within a step are the next test's.
    constexpr std::size_t kRow = 4096;
    std::vector<std::uint8_t> rgb(3 * kRow), gray(kRow);
    std::size_t mismatches = 0;
    for (std::uint32_t first = 0; first < (1u << 24); first += kRow) {
        for (std::size_t i = 0; i < kRow; ++i) {
            const std::uint32_t c = first + static_cast<std::uint32_t>(i);
            rgb[3 * i] = static_cast<std::uint8_t>(c >> 16);
            rgb[3 * i + 1] = static_cast<std::uint8_t>(c >> 8);
            rgb[3 * i + 2] = static_cast<std::uint8_t>(c);
        }
        const auto expected = testing::reference_luma(rgb);
        luma_row(rgb.data(), kRow, gray.data());
        for (std::size_t i = 0; i < kRow; ++i) mismatches += gray[i] != expected[i];
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(Luma, RowsOfAnyLengthAreConvertedWholeAndNoFurther) {
    std::vector<std::uint8_t> rgb(3 * 70);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 37 + 11);
    for (std::size_t cells = 0; cells <= 70; ++cells) {
        // Exactly as long as the row, so that a read or write past it is seen by the sanitizers.
        std::vector<std::uint8_t> row(rgb.begin(), rgb.begin() + static_cast<long>(3 * cells));
        std::vector<std::uint8_t> gray(cells + 1, 0xAB);
        luma_row(row.data(), cells, gray.data());
        const auto expected = testing::reference_luma(row);
        for (std::size_t x = 0; x < cells; ++x) {
            ASSERT_EQ(gray[x], expected[x]) << "pixel " << x << " of " << cells;
        }
        EXPECT_EQ(gray[cells], 0xAB) << "written past a row of " << cells;
    }
}

}  // namespace
}  // namespace inkless
