// Loading real files of every format, turning, and the 8-bit pixels the raster reads.
#include <gtest/gtest.h>
#include <unistd.h>
#include <vips/vips.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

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
    // Black falls where block column plus block row divides by 3: blocks 0 and 3 in the top row, 2
    // and 5 in the next. The shift from row to row makes a swapped or mirrored axis show up, and
    // the two values, 0 and 255, fit even a GIF's palette.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) source.bytes.push_back(((x / 8 + y / 8) % 3 == 0) ? 0 : 255);
    testing::save(source, dir / c.file, c.options);

    Image image = Image::load((dir / c.file).string());
    ASSERT_EQ(image.width(), 48);
    ASSERT_EQ(image.height(), 32);
    Pixels loaded = testing::read_pixels(image);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 48; ++x) {
            // A format may come back with more bands than the one saved, so every loaded band is
            // held against the same source gray.
            for (int b = 0; b < loaded.bands; ++b) {
                ASSERT_NEAR(loaded.at(x, y, b), source.at(x, y), c.tolerance)
                    << c.file << " at " << x << "," << y;
            }
        }
    }
}

// JPEG alone gets a tolerance, even at Q=100. WebP is saved with its lossless option, as its
// default is lossy and would not meet a tolerance of 0.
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
    // Renaming changes the name and leaves the bytes as PNG, so a loader that chose its decoder by
    // the extension would fail on this file.
    std::filesystem::rename(dir / "real.png", dir / "named.jpg");
    Image image = Image::load((dir / "named.jpg").string());
    EXPECT_EQ(image.width(), 5);
}

TEST(Image, JpegOrientationTagIsNotApplied) {
    testing::TempDir dir;
    Pixels wide = testing::pattern(40, 16);
    (void)Image::from_pixels(1, 1, 1, std::vector<std::uint8_t>{0});
    // libvips has to be initialised before its C functions are called, and this test does not call
    // VIPS_INIT itself; the discarded one-pixel image above takes the library through its own use
    // of libvips first.
    VipsImage* raw = vips_image_new_from_memory_copy(wide.bytes.data(), wide.bytes.size(), 40, 16,
                                                     1, VIPS_FORMAT_UCHAR);
    // The tag must be set before the file is written, since it is saved with the metadata.
    vips_image_set_int(raw, VIPS_META_ORIENTATION, 6);  // "turn 90 degrees to view"
    const std::string path = (dir / "tagged.jpg").string();
    ASSERT_EQ(vips_image_write_to_file(raw, path.c_str(), nullptr), 0) << vips_error_buffer();
    g_object_unref(raw);

    // Reading the file back with plain libvips proves that the tag survived the save. Without this
    // check the test would also pass on a file with no tag at all.
    VipsImage* check = vips_image_new_from_file(path.c_str(), nullptr);
    int orientation = 0;
    ASSERT_EQ(vips_image_get_int(check, VIPS_META_ORIENTATION, &orientation), 0);
    EXPECT_EQ(orientation, 6) << "the fixture carries the tag";
    g_object_unref(check);

    Image image = Image::load(path);
    // The sides differ, so a turn that was applied would show as 16 x 40.
    EXPECT_EQ(image.width(), 40);
    EXPECT_EQ(image.height(), 16);
}

TEST(Image, GifWithTwoFramesGivesTheFirst) {
    testing::TempDir dir;
    // Two 8 x 8 frames are stacked in one strip 16 rows high. The first 64 bytes, 8 rows of 8, are
    // frame one and turn black; the rest stays white.
    Pixels frames{8, 16, 1, std::vector<std::uint8_t>(8 * 16, 255)};
    for (int i = 0; i < 64; ++i) frames.bytes[static_cast<std::size_t>(i)] = 0;  // frame 1 black
    testing::save(frames, dir / "two.gif", "", 2);
    Image image = Image::load((dir / "two.gif").string());
    // A height of 16 would mean the frames were joined, so this is settled before the pixels are
    // looked at.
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
            // The square covers 4 to 7 on both axes, 16 pixels. Colour is black everywhere, so
            // alpha alone tells the square from the background: a loader that dropped it would
            // print 256 dots instead of 16.
            const bool inside = x >= 4 && x < 8 && y >= 4 && y < 8;
            px.bytes.push_back(0);
            px.bytes.push_back(inside ? 255 : 0);
        }
    testing::save(px, dir / "alpha.png");
    DotRaster dots = to_dots(eight_bit_pixels(Image::load((dir / "alpha.png").string())));
    int count = 0;
    // The raster packs several dots into a byte, so the set bits are counted, not the bytes.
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
                // The same random bytes are kept without alpha, as the input from which the
                // expected gray is worked out.
                rgb.push_back(px.bytes.back());
            }
            // Pixels with an even index are fully transparent and the odd ones opaque, so no
            // blending of partial alpha enters the exact comparison below.
            if (bands == 4) px.bytes.push_back(static_cast<std::uint8_t>(i % 2 ? 255 : 0));
        }
        if (bands == 4) {  // over white: the transparent pixels are white
            // A step of 6 bytes is two RGB pixels, so i = 0, 6, 12 are pixels 0, 2, 4: just those
            // given alpha 0 above. Their random colour must not show through.
            for (std::size_t i = 0; i < rgb.size(); i += 6) rgb[i] = rgb[i + 1] = rgb[i + 2] = 255;
        }
        testing::save(px, dir / "colour.png");
        Pixels loaded = testing::read_pixels(Image::load((dir / "colour.png").string()));
        // A colour file comes back as one gray band, and each value must equal the reference; no
        // rounding difference is allowed.
        EXPECT_EQ(loaded.bands, 1);
        EXPECT_EQ(loaded.bytes, testing::reference_luma(rgb)) << bands << " bands";
    }
}

TEST(Image, SixteenBitPngKeepsItsHighByte) {
    testing::TempDir dir;
    // 0x80FF tells cutting from rounding: its high byte is 0x80, while rounding to the nearest
    // multiple of 256 would give 0x81.
    std::vector<std::uint16_t> samples{0, 0x1234, 0x80FF, 0xFFFF};
    (void)Image::from_pixels(1, 1, 1, std::vector<std::uint8_t>{0});
    // The length is in bytes, hence two for each of the four samples.
    VipsImage* raw = vips_image_new_from_memory_copy(samples.data(), samples.size() * 2, 4, 1, 1,
                                                     VIPS_FORMAT_USHORT);
    // The bytes and their format do not say what the numbers mean. Marking them as 16-bit gray
    // makes the save treat them as full-range gray levels.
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
    // With two colours the file's samples are the palette indexes 0 and 1. Taken as gray, both
    // would be nearly black, and the light pixels would miss the comparison below by far more than
    // 2.
    testing::save(px, dir / "palette.png", "[palette,colours=2]");
    Pixels loaded = testing::read_pixels(Image::load((dir / "palette.png").string()));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_NEAR(loaded.at(x, y), px.at(x, y), 2);
}

TEST(Image, FromPixelsChecksItsSizes) {
    // Four bytes are needed for 2 x 2 x 1 and three are given. The next case has the right number
    // of bytes, so it is the band count of 5 that is refused.
    EXPECT_THROW(Image::from_pixels(2, 2, 1, std::vector<std::uint8_t>(3)), ArgumentError);
    EXPECT_THROW(Image::from_pixels(1, 1, 5, std::vector<std::uint8_t>(5)), ArgumentError);
    Image rgba = Image::from_pixels(1, 1, 4, std::vector<std::uint8_t>{0, 0, 0, 0});
    // Transparent black turns into white paper, and three bands remain once the alpha is gone.
    // Pixels given in memory thus keep their colour bands, where a colour file loads as one.
    EXPECT_EQ(testing::read_pixels(rgba).bytes, (std::vector<std::uint8_t>{255, 255, 255}));
}

// The content is a std::string and not a C string because a damaged file can hold zero bytes,
// which would end a C string early.
struct Refused {
    const char* name;
    std::string content;
    std::string message;  // what follows "PATH: " in the error's message
};

class RefusedFiles : public ::testing::TestWithParam<Refused> {};

// The messages the README's table promises.
TEST_P(RefusedFiles, FailWithTheirMessage) {
    testing::TempDir dir;
    // The name has no extension, so the message can depend on the content alone.
    const auto path = dir / "input";
    // The stream is a temporary, closed at the end of this statement, so the content is on disk
    // before load opens the path.
    std::ofstream(path, std::ios::binary) << GetParam().content;
    try {
        Image::load(path.string());
        // FAIL returns from the test and throws nothing, so the handler below cannot swallow it.
        // An exception of another type is not caught here and fails the test as well.
        FAIL() << "loaded";
    } catch (const ImageError& e) {
        EXPECT_EQ(std::string(e.what()), path.string() + ": " + GetParam().message);
    }
}

const std::string kNoRasterFormat = "not a raster image format that inkless reads";

// The empty, text, SVG and PDF contents share one message. The truncated PNG has a valid
// signature, so it is recognised and fails in decoding instead. Its length, 29, is given because
// the content has zero bytes: 8 of signature, 8 of chunk length and type and 13 of header data,
// ending just before the checksum.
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
    // Two thirds of the file keep its header whole and cut the pixel data, so the declared size
    // still reads well. The error must come from load itself, not later when the pixels are first
    // used.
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
        // Each function says where a source pixel must land. For 90 degrees, clockwise, the pixel
        // at (0, 0) goes to column H - 1 - 0 = 1, row 0, and the one at (2, 1) to column 0, row 2.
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
    // The expected places are worked out without the library, and since the six values differ, a
    // mirrored turn or one in the wrong direction cannot pass.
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
    // An image without rows is valid and still turns: 5 x 0 becomes 0 x 5.
    EXPECT_EQ(Image::from_pixels(5, 0, 1, {}).rotated(90).height(), 5);
}

// BMP is read up to 16000 pixels a side, whatever the machine's ImageMagick policy allows.
TEST(Image, BmpLoadsUpToItsBound) {
    testing::TempDir dir;
    // A width of 8 keeps the file small while the height sits exactly on the bound; one row more,
    // below, must be refused.
    testing::save(Pixels{8, 16000, 1, std::vector<std::uint8_t>(8 * 16000, 255)}, dir / "a.bmp");
    EXPECT_EQ(Image::load((dir / "a.bmp").string()).height(), 16000);
    testing::save(Pixels{8, 16001, 1, std::vector<std::uint8_t>(8 * 16001, 255)}, dir / "b.bmp");
    try {
        Image::load((dir / "b.bmp").string());
        FAIL() << "loaded";
    } catch (const ImageError& e) {
        EXPECT_EQ(std::string(e.what()),
                  (dir / "b.bmp").string() +
                      ": BMP images are read up to 16000 pixels a side; save it as PNG instead");
    }
}

TEST(Image, HugeDeclaredSizeIsRefusedBeforeDecoding) {
    testing::TempDir dir;
    // At one byte a pixel, 100000 x 100000 would take 10,000,000,000 bytes, so the declared size
    // has to be judged before memory is taken for the pixels.
    std::ofstream(dir / "huge.png", std::ios::binary) << testing::png_declaring(100000, 100000);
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
    // Read the libvips way, the second name would mean label.png with the option shrink=2. An
    // unchanged size of 10 x 4 shows that no part of the name was taken as an option.
    for (const char* name : {"label[1].png", "label.png[shrink=2]"}) {
        std::filesystem::copy_file(dir / "plain.png", dir / name);
        Image image = Image::load((dir / name).string());
        EXPECT_EQ(image.width(), 10) << name;
        EXPECT_EQ(image.height(), 4) << name;
    }
}

}  // namespace
}  // namespace inkless

namespace inkless {
namespace {

// A file that cannot be opened gives an empty string, not an error.
std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Existing content is replaced, and the stream is closed before the function returns, so a load
// right after it sees the new bytes.
void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A noisy gray image, so that its compressed data are long and every part of it matters.
testing::Pixels noise(int width, int height) {
    // The fixed seed gives the same picture, and so the same damaged bytes, on every run.
    std::mt19937 random(7);
    testing::Pixels p{width, height, 1, std::vector<std::uint8_t>(std::size_t(width) * height)};
    for (auto& v : p.bytes) v = static_cast<std::uint8_t>(random());
    return p;
}

// An interrupted download: the data stop partway, then an end-of-image marker or zeros follow.
TEST(DamagedImages, JpegCutShortIsRefusedHoweverItEnds) {
    testing::TempDir dir;
    testing::save(noise(384, 300), dir / "whole.jpg");
    const std::string whole = file_bytes(dir / "whole.jpg");
    // The undamaged file has to load, or the refusals below would prove nothing about the cut.
    EXPECT_NO_THROW(Image::load((dir / "whole.jpg").string()));
    const std::string head = whole.substr(0, whole.size() / 2);
    // Both files keep the first half. One is then closed with the JPEG end marker FF D9, the other
    // padded with zeros to its old length, so neither a proper ending nor the right size may pass
    // for whole data.
    for (const auto& [name, bytes] :
         {std::pair{"closed.jpg", head + "\xFF\xD9"},
          std::pair{"zeros.jpg", head + std::string(whole.size() - head.size(), '\0')}}) {
        write_bytes(dir / name, bytes);
        EXPECT_THROW(Image::load((dir / name).string()), ImageError) << name;
    }
}

// One flipped bit in the compressed pixels of a one-band file is refused every time, never
// printed as if whole (a threaded decode could lose the failing tile's error).
TEST(DamagedImages, FlippedBitInGrayPixelDataIsRefusedEveryTime) {
    testing::TempDir dir;
    for (const char* name : {"gray.png", "gray.tif"}) {
        // The character at index 5 is the first of the extension, 't' for gray.tif and 'p' for
        // gray.png. The TIFF needs compression because in plain samples a flipped bit would just
        // be another valid gray.
        testing::save(noise(384, 2000), dir / name, name[5] == 't' ? "[compression=deflate]" : "");
        std::string bytes = file_bytes(dir / name);
        // The middle of the file lies in the pixel data: noise hardly compresses, so the pixels
        // take up nearly the whole file.
        bytes[bytes.size() / 2] ^= 0x10;
        write_bytes(dir / name, bytes);
        // An error lost between threads depends on timing, so one refusal could be luck; the same
        // file is loaded eight times.
        for (int run = 0; run < 8; ++run) {
            EXPECT_THROW(Image::load((dir / name).string()), ImageError) << name << " run " << run;
        }
    }
}

TEST(DamagedImages, DeclaredSizeIsCheckedBeforeAnyPixelIsDecoded) {
    testing::TempDir dir;
    // Declares 1992 x 65535 pixels (within the limits) and carries almost no data.
    std::ofstream(dir / "tall.png", std::ios::binary) << testing::png_declaring(1992, 65535);
    // A type of the test's own, unrelated to ImageError, proves that the callback ran and that its
    // exception leaves load unchanged. Had decoding come first, the missing pixel data would have
    // raised ImageError instead.
    struct TooWide {};
    std::pair<int, int> seen;
    EXPECT_THROW(Image::load((dir / "tall.png").string(),
                             [&seen](int width, int height) {
                                 seen = {width, height};
                                 throw TooWide{};
                             }),
                 TooWide);
    EXPECT_EQ(seen, std::make_pair(1992, 65535));
}

// A BMP's header says how many bytes its pixels can need: the rest of a huge file is not read,
// and a header declaring more than any label prints is refused before reading on.
TEST(DamagedImages, BmpIsReadOnlyAsFarAsItsPixelsNeed) {
    testing::TempDir dir;
    testing::save(testing::pattern(16, 8), dir / "small.bmp");
    // The first 54 bytes are the BMP's two headers, 14 and 40 bytes. They are taken before the
    // file is stretched, and serve below as a file with a header and no pixels.
    std::string huge = file_bytes(dir / "small.bmp").substr(0, 54);
    // The file grows to 3 GiB as a hole that takes next to no disk space. The wide type is needed,
    // as 3 << 30 does not fit in an int.
    std::filesystem::resize_file(dir / "small.bmp", std::uintmax_t{3} << 30);  // sparse
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Image::load((dir / "small.bmp").string()).height(), 8);
    // The bound is generous: an 8-row picture loads in far less, so a slow machine should not trip
    // it.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20.0)
        << "read the whole file";

    // Width is stored at offset 18 and height at 22, four bytes each with the lowest first.
    // Setting just the third byte to 1 gives 1 x 65536 for both.
    for (int i = 0; i < 4; ++i) huge[18 + i] = huge[22 + i] = i == 2 ? '\x01' : '\0';  // 65536²
    write_bytes(dir / "huge.bmp", huge);
    try {
        Image::load((dir / "huge.bmp").string());
        FAIL() << "loaded";
    } catch (const ImageError& e) {
        EXPECT_NE(std::string(e.what()).find("65536 x 65536 pixels is larger than any label"),
                  std::string::npos)
            << e.what();
    }
}

TEST(Inputs, PipeIsReadWholeAndDevicesAreRefused) {
    testing::TempDir dir;
    const auto source = testing::pattern(20, 10);
    testing::save(source, dir / "label.png");
    const std::string bytes = file_bytes(dir / "label.png");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // A pipe holds a limited amount, so the writer needs its own thread: a write larger than the
    // pipe's buffer waits until load reads. Closing the write end afterwards is what lets the
    // reader see the end of the data.
    std::thread writer([&] {
        EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ::close(fds[1]);
    });
    // The path names the pipe's read end through its descriptor, so it must stay open until load
    // is done. Joining the writer before this call could wait forever.
    const Image image = Image::load("/dev/fd/" + std::to_string(fds[0]));
    writer.join();
    ::close(fds[0]);
    EXPECT_EQ(testing::read_pixels(image).bytes, source.bytes);

    try {
        // This device has no end, so reading it whole would not finish; it must be refused by its
        // kind, not its content.
        Image::load("/dev/zero");
        FAIL() << "loaded";
    } catch (const ImageError& e) {
        EXPECT_STREQ(e.what(), "/dev/zero: not a regular file or a pipe");
    }
}

TEST(Inputs, FilesThatCannotBeReadSayWhy) {
    // Both are reported as regular files, so the check that refuses devices does not stop them,
    // and their failure comes later.
    for (const char* path : {"/proc/self/status", "/proc/self/mem"}) {
        try {
            Image::load(path);
            FAIL() << "loaded";
        } catch (const ImageError& e) {
            const std::string what = e.what();
            // rfind with position 0 tests for a prefix: the message must start with the path, and
            // the check after it rules out the catch-all text.
            EXPECT_EQ(what.rfind(std::string(path) + ": ", 0), 0u) << what;
            EXPECT_EQ(what.find("image operation failed"), std::string::npos) << what;
        }
    }
    try {
        Image::load("/nonexistent/label.png");
        FAIL() << "loaded";
    } catch (const ImageError& e) {
        EXPECT_STREQ(e.what(), "/nonexistent/label.png: No such file or directory");
    }
}

}  // namespace
}  // namespace inkless

namespace inkless {
namespace {

TEST(Image, CroppedKeepsTheAreaPixelForPixel) {
    // The 200 bytes are accepted below as one band of 20 x 10, so the 3 passed to pattern is not a
    // number of bands.
    const auto source = testing::pattern(20, 10, 3);
    const Image image = Image::from_pixels(20, 10, 1, source.bytes);
    // The arguments are left, top, width and height: the pixel at (0, 0) of the area is the
    // source's (5, 2).
    const auto area = testing::read_pixels(image.cropped(5, 2, 8, 4));
    ASSERT_EQ(area.width, 8);
    ASSERT_EQ(area.height, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(area.at(x, y), source.at(x + 5, y + 2)) << x << "," << y;
    }
    EXPECT_EQ(image.cropped(0, 0, 20, 10).width(), 20);
    // An area without width is allowed as long as it lies inside the image. The first refusal
    // below reaches column 13 + 8 = 21, one past the width of 20.
    EXPECT_EQ(image.cropped(3, 3, 0, 2).width(), 0);
    EXPECT_THROW(image.cropped(13, 0, 8, 1), ArgumentError);
    EXPECT_THROW(image.cropped(-1, 0, 2, 2), ArgumentError);
}

// Gray below the level turns black, the rest white, for gray and colour pixels alike (colour
// by its printed gray: pure green's is 150, pure blue's 29).
TEST(Image, ThresholdedIsBlackBelowTheLevelAndWhiteFromIt) {
    struct Case {
        int bands;
        std::vector<std::uint8_t> pixel;
        int level;
        std::uint8_t expected;
    };
    // The extremes fix the range of levels. At 0 nothing is below the level, so even black turns
    // white; at 256 even 255 turns black. That is why 256 is accepted and 257 refused below.
    const Case cases[] = {
        {1, {127}, 128, 0},    {1, {128}, 128, 255},       {1, {0}, 0, 255},
        {1, {255}, 256, 0},    {3, {0, 255, 0}, 128, 255}, {3, {0, 0, 255}, 128, 0},
        {2, {0, 0}, 128, 255},  // transparent black is white paper
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes;
        // The pixel's bytes repeat over 3 x 2 pixels: with three bands, 18 bytes are written and i
        // % 3 picks the band.
        for (int i = 0; i < 3 * 2 * c.bands; ++i) bytes.push_back(c.pixel[i % c.pixel.size()]);
        const Image image = Image::from_pixels(3, 2, c.bands, bytes);
        const auto out = testing::read_pixels(image.thresholded(c.level));
        ASSERT_EQ(out.width, 3);
        ASSERT_EQ(out.height, 2);
        ASSERT_EQ(out.bands, 1);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                EXPECT_EQ(out.at(x, y), c.expected) << "bands " << c.bands << ", level " << c.level;
            }
        }
    }
    const Image gray = Image::from_pixels(1, 1, 1, std::vector<std::uint8_t>{9});
    EXPECT_THROW(gray.thresholded(-1), ArgumentError);
    EXPECT_THROW(gray.thresholded(257), ArgumentError);
    // An image without columns passes through and keeps its height; the level is left to its
    // default here.
    EXPECT_EQ(Image::from_pixels(0, 4, 1, {}).thresholded().height(), 4);
}

}  // namespace
}  // namespace inkless
