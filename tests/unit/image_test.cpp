// Loading real files of every format, turning, and the 8-bit pixels the raster reads.
#include <gtest/gtest.h>
#include <vips/vips.h>
#include <zlib.h>

#include <fstream>
#include <random>

#include "protocol/raster.hpp"
#include "tests/support/case_name.hpp"
#include "tests/support/images.hpp"
#include "tests/support/reference_dither.hpp"

namespace inkless {
namespace {

using testing::Pixels;

struct FormatCase {
    const char* name;
    const char* file;
    const char* options;
    int tolerance;  // lossy formats may move a level or two
};

class Formats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formats, BlackAndWhiteFixtureLoadsToTheSamePixels) {
    const auto& c = GetParam();
    testing::TempDir dir;
    // 8 x 8 blocks, so that even JPEG keeps its edges on its own block grid.
    Pixels source{48, 32, 1, {}};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) source.bytes.push_back(((x / 8 + y / 8) % 3 == 0) ? 0 : 255);
    testing::save(source, dir / c.file, c.options);

    Image image = Image::load((dir / c.file).string());
    ASSERT_EQ(image.width(), 48);
    ASSERT_EQ(image.height(), 32);
    Pixels loaded = testing::read_pixels(image);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 48; ++x) {
            for (int b = 0; b < loaded.bands; ++b) {
                ASSERT_NEAR(loaded.at(x, y, b), source.at(x, y), c.tolerance)
                    << c.file << " at " << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Image, Formats,
                         ::testing::Values(FormatCase{"png", "f.png", "", 0},
                                           FormatCase{"jpeg", "f.jpg", "[Q=100]", 6},
                                           FormatCase{"bmp", "f.bmp", "", 0},
                                           FormatCase{"gif", "f.gif", "", 0},
                                           FormatCase{"tiff", "f.tif", "", 0},
                                           FormatCase{"webp", "f.webp", "[lossless]", 0}),
                         testing::CaseName());

TEST(Image, FormatIsRecognisedFromContentNotName) {
    testing::TempDir dir;
    testing::save(testing::pattern(5, 4), dir / "real.png");
    std::filesystem::rename(dir / "real.png", dir / "named.jpg");
    Image image = Image::load((dir / "named.jpg").string());
    EXPECT_EQ(image.width(), 5);
}

TEST(Image, JpegOrientationTagIsNotApplied) {
    testing::TempDir dir;
    Pixels wide = testing::pattern(40, 16);
    (void)Image::from_pixels(1, 1, 1, std::vector<std::uint8_t>{0});
    VipsImage* raw = vips_image_new_from_memory_copy(wide.bytes.data(), wide.bytes.size(), 40, 16,
                                                     1, VIPS_FORMAT_UCHAR);
    vips_image_set_int(raw, VIPS_META_ORIENTATION, 6);  // "turn 90 degrees to view"
    const std::string path = (dir / "tagged.jpg").string();
    ASSERT_EQ(vips_image_write_to_file(raw, path.c_str(), nullptr), 0) << vips_error_buffer();
    g_object_unref(raw);

    VipsImage* check = vips_image_new_from_file(path.c_str(), nullptr);
    int orientation = 0;
    ASSERT_EQ(vips_image_get_int(check, VIPS_META_ORIENTATION, &orientation), 0);
    EXPECT_EQ(orientation, 6) << "the fixture carries the tag";
    g_object_unref(check);

    Image image = Image::load(path);
    EXPECT_EQ(image.width(), 40);
    EXPECT_EQ(image.height(), 16);
}

TEST(Image, GifWithTwoFramesGivesTheFirst) {
    testing::TempDir dir;
    Pixels frames{8, 16, 1, std::vector<std::uint8_t>(8 * 16, 255)};
    for (int i = 0; i < 64; ++i) frames.bytes[static_cast<std::size_t>(i)] = 0;  // frame 1 black
    testing::save(frames, dir / "two.gif", "", 2);
    Image image = Image::load((dir / "two.gif").string());
    ASSERT_EQ(image.height(), 8);
    Pixels first = testing::read_pixels(image);
    for (auto v : first.bytes) ASSERT_EQ(v, 0);
}

TEST(Image, TransparentBackgroundPrintsNothing) {
    testing::TempDir dir;
    // Gray + alpha: a black square on a fully transparent black background.
    Pixels px{16, 16, 2, {}};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 4 && x < 8 && y >= 4 && y < 8;
            px.bytes.push_back(0);
            px.bytes.push_back(inside ? 255 : 0);
        }
    testing::save(px, dir / "alpha.png");
    DotRaster dots = to_dots(eight_bit_pixels(Image::load((dir / "alpha.png").string())));
    int count = 0;
    for (auto b : dots.bits) count += __builtin_popcount(b);
    EXPECT_EQ(count, 16) << "only the opaque square prints";
}

TEST(Image, ColourFileIsKeptAsItsBt601Gray) {
    testing::TempDir dir;
    // Random colours, and a height that is no multiple of anything, so that every colour path
    // and a last short run of rows are taken; the alpha variant is half transparent.
    std::mt19937 rng(11);
    for (int bands : {3, 4}) {
        Pixels px{53, 37, bands, {}};
        std::vector<std::uint8_t> rgb;
        for (int i = 0; i < px.width * px.height; ++i) {
            for (int b = 0; b < 3; ++b) {
                px.bytes.push_back(static_cast<std::uint8_t>(rng()));
                rgb.push_back(px.bytes.back());
            }
            if (bands == 4) px.bytes.push_back(static_cast<std::uint8_t>(i % 2 ? 255 : 0));
        }
        if (bands == 4) {  // over white: the transparent pixels are white
            for (std::size_t i = 0; i < rgb.size(); i += 6) rgb[i] = rgb[i + 1] = rgb[i + 2] = 255;
        }
        testing::save(px, dir / "colour.png");
        Pixels loaded = testing::read_pixels(Image::load((dir / "colour.png").string()));
        EXPECT_EQ(loaded.bands, 1);
        EXPECT_EQ(loaded.bytes, testing::reference_luma(rgb)) << bands << " bands";
    }
}

TEST(Image, SixteenBitPngKeepsItsHighByte) {
    testing::TempDir dir;
    std::vector<std::uint16_t> samples{0, 0x1234, 0x80FF, 0xFFFF};
    (void)Image::from_pixels(1, 1, 1, std::vector<std::uint8_t>{0});
    VipsImage* raw = vips_image_new_from_memory_copy(samples.data(), samples.size() * 2, 4, 1, 1,
                                                     VIPS_FORMAT_USHORT);
    raw->Type = VIPS_INTERPRETATION_GREY16;
    const std::string path = (dir / "deep.png").string();
    ASSERT_EQ(vips_pngsave(raw, path.c_str(), "bitdepth", 16, nullptr), 0) << vips_error_buffer();
    g_object_unref(raw);
    Pixels loaded = testing::read_pixels(Image::load(path));
    EXPECT_EQ(loaded.bytes, (std::vector<std::uint8_t>{0x00, 0x12, 0x80, 0xFF}));
}

TEST(Image, PalettePngGoesThroughItsColours) {
    testing::TempDir dir;
    Pixels px = testing::pattern(32, 8, 3);
    testing::save(px, dir / "palette.png", "[palette,colours=2]");
    Pixels loaded = testing::read_pixels(Image::load((dir / "palette.png").string()));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_NEAR(loaded.at(x, y), px.at(x, y), 2);
}

TEST(Image, FromPixelsChecksItsSizes) {
    EXPECT_THROW(Image::from_pixels(2, 2, 1, std::vector<std::uint8_t>(3)), ArgumentError);
    EXPECT_THROW(Image::from_pixels(1, 1, 5, std::vector<std::uint8_t>(5)), ArgumentError);
    Image rgba = Image::from_pixels(1, 1, 4, std::vector<std::uint8_t>{0, 0, 0, 0});
    EXPECT_EQ(testing::read_pixels(rgba).bytes, (std::vector<std::uint8_t>{255, 255, 255}));
}

struct Refused {
    const char* name;
    std::string content;
    std::string message;  // what follows "PATH: " in the error's message
};

class RefusedFiles : public ::testing::TestWithParam<Refused> {};

// The messages the README's table promises.
TEST_P(RefusedFiles, FailWithTheirMessage) {
    testing::TempDir dir;
    const auto path = dir / "input";
    std::ofstream(path, std::ios::binary) << GetParam().content;
    try {
        Image::load(path.string());
        FAIL() << "loaded";
    } catch (const ImageError& e) {
        EXPECT_EQ(std::string(e.what()), path.string() + ": " + GetParam().message);
    }
}

const std::string kNoRasterFormat = "not a raster image format that inkless reads";

INSTANTIATE_TEST_SUITE_P(
    Image, RefusedFiles,
    ::testing::Values(
        Refused{"empty", "", kNoRasterFormat}, Refused{"text", "hello, printer\n", kNoRasterFormat},
        Refused{"svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>",
                kNoRasterFormat},
        Refused{"pdf", "%PDF-1.4\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n", kNoRasterFormat},
        Refused{"truncated_png",
                std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08"
                            "\0\0\0\0",
                            29),
                "the file could not be decoded"}),
    testing::CaseName());

TEST(Image, DamagedPixelDataIsRefusedAtLoad) {
    testing::TempDir dir;
    testing::save(testing::pattern(64, 64), dir / "whole.png");
    std::ifstream in(dir / "whole.png", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(dir / "cut.png", std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 3);
    EXPECT_THROW(Image::load((dir / "cut.png").string()), ImageError);
}

TEST(Image, DirectoryIsRefused) {
    testing::TempDir dir;
    EXPECT_THROW(Image::load(dir.path().string()), ImageError);
}

TEST(Image, QuarterTurnsAreExactTranspositions) {
    // 3 x 2, every pixel its own value.
    Image image = Image::from_pixels(3, 2, 1, std::vector<std::uint8_t>{0, 1, 2, 10, 11, 12});
    const int W = 3, H = 2;
    Pixels src = testing::read_pixels(image);
    struct Turn {
        int degrees;
        std::function<std::pair<int, int>(int, int)> lands;  // (x, y) -> (column, row)
    };
    const std::vector<Turn> turns{
        {90,
         [&](int x, int y) {
             return std::pair{H - 1 - y, x};
         }},
        {180,
         [&](int x, int y) {
             return std::pair{W - 1 - x, H - 1 - y};
         }},
        {270,
         [&](int x, int y) {
             return std::pair{y, W - 1 - x};
         }},
    };
    for (const auto& t : turns) {
        Pixels turned = testing::read_pixels(image.rotated(t.degrees));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                auto [cx, cy] = t.lands(x, y);
                EXPECT_EQ(turned.at(cx, cy), src.at(x, y)) << t.degrees << " at " << x << "," << y;
            }
    }
    EXPECT_EQ(image.rotated(90).width(), 2);
    EXPECT_EQ(image.rotated(0).width(), 3);
    EXPECT_THROW(image.rotated(45), ArgumentError);
    EXPECT_EQ(Image::from_pixels(5, 0, 1, {}).rotated(90).height(), 5);
}

// Debian's ImageMagick policy, which reads BMP for libvips, caps a side at 16000 pixels.
TEST(Image, BmpLoadsUpToTheImageMagickPolicyLimit) {
    testing::TempDir dir;
    testing::save(Pixels{8, 16000, 1, std::vector<std::uint8_t>(8 * 16000, 255)}, dir / "a.bmp");
    EXPECT_EQ(Image::load((dir / "a.bmp").string()).height(), 16000);
    testing::save(Pixels{8, 16001, 1, std::vector<std::uint8_t>(8 * 16001, 255)}, dir / "b.bmp");
    try {
        Image::load((dir / "b.bmp").string());
        FAIL() << "loaded";
    } catch (const ImageError& e) {
        EXPECT_NE(std::string(e.what()).find("exceeds limit"), std::string::npos) << e.what();
    }
}

// A PNG that declares width x height pixels and carries a few bytes of compressed data.
std::string png_declaring(std::uint32_t width, std::uint32_t height) {
    auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    auto chunk = [&](const std::string& type_and_data) {
        const auto sum = static_cast<std::uint32_t>(
            ::crc32(0, reinterpret_cast<const Bytef*>(type_and_data.data()),
                    static_cast<uInt>(type_and_data.size())));
        return be32(static_cast<std::uint32_t>(type_and_data.size() - 4)) + type_and_data +
               be32(sum);
    };
    const std::string ihdr =
        "IHDR" + be32(width) + be32(height) + std::string("\x08\x00\x00\x00\x00", 5);
    const std::string idat = "IDAT" + std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk(ihdr) + chunk(idat) + chunk("IEND");
}

TEST(Image, HugeDeclaredSizeIsRefusedBeforeDecoding) {
    testing::TempDir dir;
    std::ofstream(dir / "huge.png", std::ios::binary) << png_declaring(100000, 100000);
    try {
        Image::load((dir / "huge.png").string());
        FAIL() << "loaded";
    } catch (const ImageError& e) {
        EXPECT_NE(std::string(e.what()).find("100000 x 100000 pixels is larger than any label"),
                  std::string::npos)
            << e.what();
    }
}

// libvips reads options from "name[...]" file names; a path is a path here.
TEST(Image, BracketsInAFileNameAreJustCharacters) {
    testing::TempDir dir;
    testing::save(testing::pattern(10, 4), dir / "plain.png");
    for (const char* name : {"label[1].png", "label.png[shrink=2]"}) {
        std::filesystem::copy_file(dir / "plain.png", dir / name);
        Image image = Image::load((dir / name).string());
        EXPECT_EQ(image.width(), 10) << name;
        EXPECT_EQ(image.height(), 4) << name;
    }
}

}  // namespace
}  // namespace inkless
