// Pixels to dots and dots to row frames: BT.601 gray, inversion, Floyd-Steinberg, the row bit
// layout with its filler bits first, and the row frame header.
#include "protocol/raster.hpp"

#include <gtest/gtest.h>

#include "tests/support/case_name.hpp"
#include "tests/support/images.hpp"
#include "tests/support/scripted_transport.hpp"

namespace inkless {
namespace {

using testing::hex;

// Runs raw samples through eight_bit_pixels and then to_dots, so the tests that start from pixels
// cover both steps at once. The vector holds width * height * bands samples: one byte for a gray
// pixel, three in a row for an RGB one.
DotRaster dots_of(int width, int height, int bands, std::vector<std::uint8_t> bytes) {
    return to_dots(eight_bit_pixels(Image::from_pixels(width, height, bands, bytes)));
}

// One gray row: '#' black, '.' white.
std::vector<std::uint8_t> row_of(std::string_view picture) {
    // Only the two extremes are used because neither leaves a rounding error for the dither to
    // spread. A layout test therefore sees bit positions alone.
    std::vector<std::uint8_t> out;
    for (char c : picture) out.push_back(c == '#' ? 0 : 255);
    return out;
}

// The length of `row` sets the raster width, and `packed` is the whole expected row, filler bits
// included.
struct LayoutCase {
    const char* name;
    std::string row;
    Bytes packed;
};

class RowLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(RowLayout, FillerBitsStandAtTheStart) {
    const auto& c = GetParam();
    auto dots = dots_of(static_cast<int>(c.row.size()), 1, 1, row_of(c.row));
    EXPECT_EQ(to_hex(dots.row(0)), to_hex(c.packed));
}

// For a ten-dot row, two bytes give 16 bits, so six filler bits come first. Dots 0 to 2 then land
// on bits 6, 7 and 8, counted from the top bit of the first byte, which makes 03 80.
INSTANTIATE_TEST_SUITE_P(
    Raster, RowLayout,
    ::testing::Values(LayoutCase{"w1_dot", "#", {0x01}}, LayoutCase{"w1_blank", ".", {0x00}},
                      LayoutCase{"w8_first_and_last", "#......#", {0x81}},
                      LayoutCase{"w10_first_three", "###.......", {0x03, 0x80}},
                      LayoutCase{"w10_last", ".........#", {0x00, 0x01}},
                      LayoutCase{"w10_all", "##########", {0x03, 0xFF}},
                      LayoutCase{"w384_first", "#" + std::string(383, '.'),
                                 [] {
                                     // 384 dots fill 48 bytes exactly, so there is no filler and
                                     // dot 0 is the top bit of byte 0.
                                     Bytes b(48, 0);
                                     b[0] = 0x80;
                                     return b;
                                 }()},
                      LayoutCase{"w384_last", std::string(383, '.') + "#",
                                 [] {
                                     // Dot 383 is the lowest bit of byte 47, which pins the far
                                     // end of a row without filler.
                                     Bytes b(48, 0);
                                     b[47] = 0x01;
                                     return b;
                                 }()}),
    testing::CaseName());

TEST(Raster, BlackAndWhiteComesThroughExactly) {
    auto source = testing::pattern(77, 40, 7);
    auto dots = dots_of(77, 40, 1, source.bytes);
    // Ten bytes hold 77 dots with 3 bits over. Pixel 0 is then bit 3 of byte 0, read with a shift
    // of 4, and pixel 76 is bit 79, the lowest bit of byte 9.
    const std::size_t filler = row_bytes(77) * 8 - 77;
    for (int y = 0; y < 40; ++y) {
        auto row = dots.row(y);
        for (int x = 0; x < 77; ++x) {
            const std::size_t bit = filler + static_cast<std::size_t>(x);
            const bool dot = (row[bit / 8] >> (7 - bit % 8)) & 1;
            // ASSERT stops at the first wrong pixel, which keeps a shifted row from printing
            // thousands of failures.
            ASSERT_EQ(dot, source.at(x, y) == 0) << "x=" << x << " y=" << y;
        }
    }
}

// Gray 128 inverts to 127, so about 127/255 of the 9216 pixels should print: some 4590, against
// the 4608 asked for with a tolerance of 184.
TEST(Raster, MidGrayDithersToAboutHalfTheDots) {
    const int w = 96, h = 96;
    auto dots = dots_of(w, h, 1, std::vector<std::uint8_t>(w * h, 128));
    int count = 0;
    // Counting the bits of whole bytes is exact here because a width of 96 leaves no filler bits.
    for (auto byte : dots.bits) count += __builtin_popcount(byte);
    EXPECT_NEAR(count, w * h / 2, w * h / 50);
    // Dithered, not thresholded: neither whole rows nor whole columns of one value.
    EXPECT_NE(to_hex(dots.row(0)), to_hex(dots.row(1)));
}

TEST(Raster, LightGrayGivesFewDotsAndDarkGrayMany) {
    const int w = 64, h = 64;
    auto light = dots_of(w, h, 1, std::vector<std::uint8_t>(w * h, 230));
    auto dark = dots_of(w, h, 1, std::vector<std::uint8_t>(w * h, 25));
    int light_dots = 0, dark_dots = 0;
    for (auto b : light.bits) light_dots += __builtin_popcount(b);
    for (auto b : dark.bits) dark_dots += __builtin_popcount(b);
    // 25 is 230 inverted. The product is formed before the integer division, giving 401 dots of
    // 4096, give or take 81; dividing 25 by 255 first would give zero.
    EXPECT_NEAR(light_dots, w * h * 25 / 255, w * h / 50);
    EXPECT_NEAR(dark_dots, w * h * 230 / 255, w * h / 50);
}

// `dot` tells whether the lone pixel prints; the channels are passed in the order r, g, b.
struct ColourCase {
    const char* name;
    std::uint8_t r, g, b;
    bool dot;
};

class Bt601 : public ::testing::TestWithParam<ColourCase> {};

// A lone pixel prints when its inverted gray reaches 128, so L <= 127 prints and L >= 128 does
// not: colours on either side of that edge tell the weights and the rounding apart.
TEST_P(Bt601, LumaWeightsDecideTheDot) {
    const auto& c = GetParam();
    auto dots = dots_of(1, 1, 3, {c.r, c.g, c.b});
    // A row one dot wide has seven filler bits, so the dot shows up as 0x01 and not 0x80.
    EXPECT_EQ(dots.row(0)[0], c.dot ? 0x01 : 0x00);
}

// With the weights 0.299 and 0.587, (255, 87, 0) comes to 127.31 and prints, while (255, 88, 0)
// comes to 127.90, rounds to 128 and stays blank. Truncation would print both.
INSTANTIATE_TEST_SUITE_P(Raster, Bt601,
                         ::testing::Values(ColourCase{"L_127_3", 255, 87, 0, true},
                                           ColourCase{"L_128_4", 255, 88, 0, false},
                                           ColourCase{"black", 0, 0, 0, true},
                                           ColourCase{"gray_127", 127, 127, 127, true},
                                           ColourCase{"gray_128", 128, 128, 128, false},
                                           ColourCase{"blue_L_29", 0, 0, 255, true},
                                           ColourCase{"green_L_150", 0, 255, 0, false},
                                           ColourCase{"white", 255, 255, 255, false}),
                         testing::CaseName());

// The row number leads as two bytes, high byte first: 300 is 0x012C. Dot bytes, if there are any,
// follow the six header bytes.
TEST(Raster, RowFrameHeader) {
    EXPECT_EQ(row_frame_data(300, {}), hex("01 2C 00 00 00 01"));
    EXPECT_EQ(row_frame_data(0, hex("03 80")), hex("00 00 00 00 00 01 03 80"));
    EXPECT_EQ(row_frame_data(65535, {}), hex("FF FF 00 00 00 01"));
    // 65535 is the last row number that fits in two bytes; the next one has to throw instead of
    // wrapping round to row 0.
    EXPECT_THROW(row_frame_data(65536, {}), ArgumentError);
}

TEST(Raster, AllWhite384RowFrame) {
    auto dots = dots_of(384, 1, 1, std::vector<std::uint8_t>(384, 255));
    NiimbotPacket frame(raster::kRowFrameType, row_frame_data(0, dots.row(0)));
    // The length byte 0x36 is 54: six header bytes and 48 dot bytes. The later 0xB2 is the XOR of
    // type, length and data: 85 ^ 36 ^ 01.
    Bytes expected = hex("55 55 85 36 00 00 00 00 00 01");
    expected.insert(expected.end(), 48, 0x00);
    expected.insert(expected.end(), {0xB2, 0xAA, 0xAA});
    EXPECT_EQ(frame.to_bytes(), expected);
    EXPECT_EQ(expected.size(), 61u);
}

// Rows without width are an error, whereas width without rows is a valid empty raster.
TEST(Raster, ZeroWidthWithRowsIsRefused) {
    EXPECT_THROW(dots_of(0, 3, 1, {}), ArgumentError);
    EXPECT_EQ(dots_of(5, 0, 1, {}).height, 0);
}

}  // namespace
}  // namespace inkless

#include <random>

#include "tests/support/reference_dither.hpp"

namespace inkless {
namespace {

TEST(Raster, EqualsThePlainFloydSteinbergLoop) {
    // The fixed seed makes the generator give the same images on each run, so a failure can be
    // repeated.
    std::mt19937 rng(5);
    // Narrow and wide rows, heights around groups of eight rows, the widest rows worked in lanes
    // and the first past them.
    for (auto [w, h] : {std::pair{1, 1},
                        {1, 7},
                        {2, 2},
                        {3, 5},
                        {10, 9},
                        {15, 9},
                        {16, 8},
                        {17, 17},
                        {97, 33},
                        {384, 12},
                        {1992, 9},
                        {8192, 3},
                        {8193, 2}}) {
        std::vector<std::uint8_t> gray(static_cast<std::size_t>(w * h));
        for (auto& g : gray) g = static_cast<std::uint8_t>(rng());
        auto dots = dots_of(w, h, 1, gray);
        // Compares the packed bytes whole, so a stray filler bit fails as surely as a wrong dot.
        EXPECT_EQ(dots.bits, testing::reference_dots(gray, w, h)) << w << " x " << h;

        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w * h * 3));
        for (auto& c : rgb) c = static_cast<std::uint8_t>(rng());
        // The reference goes through luma and then the same plain loop. If the gray comparison
        // passes and this one fails, look at the colour conversion first.
        EXPECT_EQ(dots_of(w, h, 3, rgb).bits,
                  testing::reference_dots(testing::reference_luma(rgb), w, h))
            << "RGB " << w << " x " << h;
    }
}

TEST(Raster, LumaIsExactForEveryColourOnAGrid) {
    // Every 5th level of each channel, with both ends: 52^3 colours in one image.
    std::vector<std::uint8_t> rgb;
    for (int r = 0; r <= 255; r += 5)
        for (int g = 0; g <= 255; g += 5)
            for (int b = 0; b <= 255; b += 5)
                rgb.insert(rgb.end(), {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)});
    // Rows of 52 colours, so that the conversion runs in vector lanes as well as one by one.
    const int n = static_cast<int>(rgb.size() / 3) / 52;
    // 140608 colours at 52 a row make 2704 full rows. Blue varies fastest, so each row holds one
    // red and green pair with all 52 blue levels.
    auto dots = dots_of(52, n, 3, rgb);
    auto expected = testing::reference_dots(testing::reference_luma(rgb), 52, n);
    EXPECT_EQ(dots.bits, expected);
}

}  // namespace
}  // namespace inkless
