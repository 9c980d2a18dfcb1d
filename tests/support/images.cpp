/*
 * Turns in-memory pixel grids into real image files and back, so tests can give the library files
 * and compare what it decodes. Saving picks the local BMP writer or libvips by extension, while
 * reading goes through the library's own 8-bit conversion. A PNG assembled by hand and a temporary
 * folder cover the remaining needs. Errors from libvips and from creating the folder surface as
 * std::runtime_error.
 */
#include "tests/support/images.hpp"

#include <vips/vips.h>
#include <zlib.h>

#include <fstream>
#include <random>
#include <stdexcept>

namespace inkless::testing {

Pixels pattern(int width, int height, unsigned seed) {
    Pixels p{width, height, 1, {}};
    std::mt19937 rng(seed);
    p.bytes.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // The C++ standard fixes the sequence of mt19937, so a seed gives the same pattern on every
    // platform.
    for (auto& b : p.bytes) b = (rng() & 1) ? 255 : 0;
    return p;
}

namespace {

// Least significant byte first: 54 written in 4 bytes becomes 36 00 00 00.
void put_le(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// libvips writes BMP only through ImageMagick, which the library keeps blocked; a 24-bit BMP
// is simple enough to write here.
void save_bmp(const Pixels& p, const std::filesystem::path& path) {
    // BMP rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes, and (15 + 3) & ~3
    // gives 16.
    const std::uint32_t stride = (static_cast<std::uint32_t>(p.width) * 3 + 3) & ~3u;
    // The 54 bytes are the 14-byte file header and the 40-byte info header, so pixel data starts
    // at offset 54.
    const std::uint32_t size = 54 + stride * static_cast<std::uint32_t>(p.height);
    std::string out = "BM";
    put_le(out, size, 4);
    put_le(out, 0, 4);
    put_le(out, 54, 4);
    put_le(out, 40, 4);
    put_le(out, static_cast<std::uint32_t>(p.width), 4);
    // A positive height tells readers that rows run from the bottom up, which the loop below must
    // match.
    put_le(out, static_cast<std::uint32_t>(p.height), 4);
    put_le(out, 1, 2);
    put_le(out, 24, 2);
    put_le(out, 0, 4);
    put_le(out, stride * static_cast<std::uint32_t>(p.height), 4);
    put_le(out, 2835, 4);
    put_le(out, 2835, 4);
    put_le(out, 0, 4);
    put_le(out, 0, 4);
    for (int y = p.height - 1; y >= 0; --y) {  // bottom row first
        std::string row;
        for (int x = 0; x < p.width; ++x) {
            // BMP stores blue, green, red; with fewer than three bands, band 0 is repeated and the
            // pixel comes out gray.
            const int b = p.bands >= 3 ? 2 : 0, g = p.bands >= 3 ? 1 : 0;
            row.push_back(static_cast<char>(p.at(x, y, b)));
            row.push_back(static_cast<char>(p.at(x, y, g)));
            row.push_back(static_cast<char>(p.at(x, y, 0)));
        }
        row.resize(stride, '\0');
        out += row;
    }
    std::ofstream(path, std::ios::binary) << out;
}

}  // namespace

void save(const Pixels& pixels, const std::filesystem::path& path, const std::string& options,
          int pages) {
    // The BMP path ignores `options` and `pages`.
    if (path.extension() == ".bmp") return save_bmp(pixels, path);
    // Image::from_pixels starts libvips for the process.
    (void)Image::from_pixels(1, 1, 1, std::vector<std::uint8_t>{0});
    VipsImage* image =
        vips_image_new_from_memory_copy(pixels.bytes.data(), pixels.bytes.size(), pixels.width,
                                        pixels.height, pixels.bands, VIPS_FORMAT_UCHAR);
    if (!image) throw std::runtime_error(vips_error_buffer());
    image->Type = pixels.bands >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W;
    // Loaders split the stack by this height: 30 rows with 3 pages give frames of 10, so the
    // height should be a multiple of `pages`.
    if (pages > 1) vips_image_set_int(image, "page-height", pixels.height / pages);
    const std::string target = path.string() + options;
    int rc = vips_image_write_to_file(image, target.c_str(), nullptr);
    // Released before the result is checked, so the throw below does not leak the image.
    g_object_unref(image);
    if (rc != 0) throw std::runtime_error(vips_error_buffer());
}

Pixels read_pixels(const Image& image) {
    PixelRows rows = eight_bit_pixels(image);
    Pixels p{rows.width, rows.height, rows.bands, {}};
    for (int y = 0; y < rows.height; ++y) {
        const std::uint8_t* row = rows.row(y);
        p.bytes.insert(p.bytes.end(), row, row + static_cast<std::size_t>(rows.width * rows.bands));
    }
    return p;
}

TempDir::TempDir() {
    // mkdtemp overwrites the X characters in place, so it needs a mutable string.
    std::string templ = (std::filesystem::temp_directory_path() / "inkless-test-XXXXXX").string();
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    _path = templ;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
}

// The compressed data stays the same whatever size is declared, so even a huge declared size costs
// only a few bytes.
std::string png_declaring(std::uint32_t width, std::uint32_t height) {
    auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    auto chunk = [&](const std::string& type_and_data) {
        const auto sum = static_cast<std::uint32_t>(
            ::crc32(0, reinterpret_cast<const Bytef*>(type_and_data.data()),
                    static_cast<uInt>(type_and_data.size())));
        // A PNG chunk's length counts its data only, hence minus 4 for the type name, while the
        // CRC covers both.
        return be32(static_cast<std::uint32_t>(type_and_data.size() - 4)) + type_and_data +
               be32(sum);
    };
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    const std::string ihdr =
        "IHDR" + be32(width) + be32(height) + std::string("\x08\x00\x00\x00\x00", 5);
    const std::string idat = "IDAT" + std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk(ihdr) + chunk(idat) + chunk("IEND");
}

}  // namespace inkless::testing
