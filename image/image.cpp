// Image on libvips: loading through an allow-list of raster loaders (files are kept as the gray
// a label prints), pixels from memory, exact quarter turns, and the 8-bit pixels the raster
// conversion reads.
#include <sys/stat.h>
#include <vips/vips.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>

#include "image/luma.hpp"
#include "image/pixels.hpp"
#include "inkless/inkless.hpp"
#include "internal/access.hpp"
#include "protocol/wire.hpp"

namespace inkless {

namespace {

struct Unref {
    void operator()(VipsImage* image) const { g_object_unref(image); }
    void operator()(VipsSource* source) const { g_object_unref(source); }
    void operator()(VipsRegion* region) const { g_object_unref(region); }
};
using VipsPtr = std::unique_ptr<VipsImage, Unref>;

// ImageError with libvips' message, after "SUBJECT: " (the file) when there is one.
[[noreturn]] void fail_vips(const std::string& subject = {}) {
    std::string message = vips_error_buffer();
    vips_error_clear();
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
    }
    if (message.empty()) {
        // Some decoders stop without a word (a file cut short inside its header, say).
        message = subject.empty() ? "image operation failed" : "the file could not be decoded";
    }
    // libvips stacks its messages one per line; the command prints one line.
    for (auto at = message.find('\n'); at != std::string::npos; at = message.find('\n', at)) {
        message.replace(at, 1, ": ");
    }
    throw ImageError(subject.empty() ? message : subject + ": " + message);
}

// Loaders a print may use: raster formats only, tried in this order. Only these ever see a file's
// content: libvips' own search for a loader also runs the format tests of the loaders it blocks,
// and one of those (OpenSlide's) can be made to ask for gigabytes by a file of 162 bytes. The
// document and vector loaders (PDF, SVG and the like), which can reach other files, are not here.
using SourceLoader = int (*)(VipsSource*, VipsImage**, ...);
struct RasterLoader {
    const char* name;
    SourceLoader load;
};
const std::array<RasterLoader, 6> kRasterLoaders = {{
    {"pngload_source", vips_pngload_source},
    {"jpegload_source", vips_jpegload_source},
    {"gifload_source", vips_gifload_source},
    {"tiffload_source", vips_tiffload_source},
    {"webpload_source", vips_webpload_source},
    {"heifload_source", vips_heifload_source},  // HEIF and AVIF
}};

constexpr std::uint64_t kMaxPixels =
    static_cast<std::uint64_t>(raster::kMaxRowDots) * static_cast<std::uint64_t>(raster::kMaxRows);

void start_vips() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("inkless") != 0) fail_vips();
        vips_block_untrusted_set(TRUE);
        vips_operation_block_set("VipsForeignLoadPdf", TRUE);
        vips_operation_block_set("VipsForeignLoadSvg", TRUE);
        vips_operation_block_set("VipsForeignLoadMagick", FALSE);
        vips_cache_set_max(0);
    });
}

bool starts_with_bmp_magic(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[2] = {};
    return in.read(magic, 2) && magic[0] == 'B' && magic[1] == 'M';
}

[[noreturn]] void refuse_format(const std::string& path) {
    throw ImageError(path + ": not a raster image format that inkless reads");
}

VipsImage* open_source(const std::string& path) {
    std::unique_ptr<VipsSource, Unref> source(vips_source_new_from_file(path.c_str()));
    if (!source) fail_vips(path);
    for (const auto& loader : kRasterLoaders) {
        if (!vips_foreign_is_a_source(loader.name, source.get())) continue;
        // Tests of loaders missing from this libvips leave a message behind; they do not count.
        vips_error_clear();
        VipsImage* image = nullptr;
        if (loader.load(source.get(), &image, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                        VIPS_FAIL_ON_ERROR, nullptr) != 0) {
            fail_vips(path);
        }
        return image;
    }
    vips_error_clear();
    refuse_format(path);
}

// ImageMagick's loader reads BMP for libvips. It is given only files that begin as a BMP, because
// it also reads formats that pull in other files. `bytes` receives the file; the image reads it in
// place until decoded, so it must outlive that.
VipsImage* open_bmp(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) throw ImageError(path + ": cannot be read");
    VipsImage* image = nullptr;
    if (vips_magickload_buffer(bytes.data(), bytes.size(), &image, "access", VIPS_ACCESS_SEQUENTIAL,
                               "fail_on", VIPS_FAIL_ON_ERROR, nullptr) != 0) {
        fail_vips(path);
    }
    return image;
}

// `image` as 8-bit gray or RGB, still to be computed: alpha composited over white, palette and
// CMYK through sRGB, 16-bit samples reduced to their high byte.
VipsPtr eight_bit(VipsPtr current) {
    // Replaces `current` by what `op` makes of it.
    auto step = [&current](auto op) {
        VipsImage* out = nullptr;
        if (op(current.get(), &out) != 0) fail_vips();
        current.reset(out);
    };

    const VipsBandFormat format = vips_image_get_format(current.get());
    const bool sixteen = format == VIPS_FORMAT_USHORT || format == VIPS_FORMAT_SHORT;
    if (vips_image_hasalpha(current.get())) {
        // Over white, so a transparent background prints nothing.
        double white = sixteen ? 65535.0 : 255.0;
        VipsArrayDouble* background = vips_array_double_new(&white, 1);
        step([&](VipsImage* in, VipsImage** out) {
            return vips_flatten(in, out, "background", background, "max_alpha", white, nullptr);
        });
        vips_area_unref(VIPS_AREA(background));
    }
    const int bands = vips_image_get_bands(current.get());
    const VipsInterpretation kind = vips_image_get_interpretation(current.get());
    if (bands >= 3 || kind == VIPS_INTERPRETATION_CMYK) {
        if (kind != VIPS_INTERPRETATION_sRGB || format != VIPS_FORMAT_UCHAR) {
            step([](VipsImage* in, VipsImage** out) {
                return vips_colourspace(in, out, VIPS_INTERPRETATION_sRGB, nullptr);
            });
        }
        if (vips_image_get_bands(current.get()) > 3) {
            step([](VipsImage* in, VipsImage** out) {
                return vips_extract_band(in, out, 0, "n", 3, nullptr);
            });
        }
    } else if (bands > 1) {
        step([](VipsImage* in, VipsImage** out) { return vips_extract_band(in, out, 0, nullptr); });
    }
    if (vips_image_get_format(current.get()) != VIPS_FORMAT_UCHAR) {
        if (sixteen) {
            // 16-bit samples keep their high byte.
            step([](VipsImage* in, VipsImage** out) {
                return vips_rshift_const1(in, out, 8, nullptr);
            });
        }
        step([](VipsImage* in, VipsImage** out) { return vips_cast_uchar(in, out, nullptr); });
    }
    return current;
}

// Decodes `image` (8-bit gray or RGB) into memory as gray. Colour turns gray a strip of rows at
// a time as the loader delivers it, so a colour image never sits in memory whole.
VipsPtr decode_gray(VipsPtr image, const std::string& path) {
    if (vips_image_get_bands(image.get()) == 1) {
        VipsImage* decoded = vips_image_copy_memory(image.get());
        if (!decoded) fail_vips(path);
        return VipsPtr(decoded);
    }
    const int width = vips_image_get_width(image.get());
    const int height = vips_image_get_height(image.get());
    VipsPtr gray(vips_image_new_memory());
    if (!gray) fail_vips(path);
    vips_image_init_fields(gray.get(), width, height, 1, VIPS_FORMAT_UCHAR, VIPS_CODING_NONE,
                           VIPS_INTERPRETATION_B_W, 1.0, 1.0);
    if (vips_image_write_prepare(gray.get()) != 0) fail_vips(path);
    std::unique_ptr<VipsRegion, Unref> region(vips_region_new(image.get()));
    if (!region) fail_vips(path);
    constexpr int kStrip = 16;
    for (int top = 0; top < height; top += kStrip) {
        VipsRect strip{0, top, width, std::min(kStrip, height - top)};
        if (vips_region_prepare(region.get(), &strip) != 0) fail_vips(path);
        for (int y = top; y < top + strip.height; ++y) {
            luma_row(VIPS_REGION_ADDR(region.get(), 0, y), static_cast<std::size_t>(width),
                     VIPS_IMAGE_ADDR(gray.get(), 0, y));
        }
    }
    return gray;
}

}  // namespace

// libvips has no empty images, so an image with no rows or no columns keeps its size here and
// has no libvips image at all.
struct Image::Impl {
    VipsPtr image;
    int width = 0;
    int height = 0;
    int bands = 1;
};

namespace {

using ImageImpl = detail::Access::ImplOf<Image>;

Image wrap(VipsPtr image) {
    auto impl = std::make_shared<ImageImpl>();
    impl->width = vips_image_get_width(image.get());
    impl->height = vips_image_get_height(image.get());
    impl->bands = vips_image_get_bands(image.get());
    impl->image = std::move(image);
    return detail::Access::make<Image>(std::shared_ptr<const ImageImpl>(std::move(impl)));
}

Image empty(int width, int height, int bands) {
    auto impl = std::make_shared<ImageImpl>();
    impl->width = width;
    impl->height = height;
    impl->bands = bands;
    return detail::Access::make<Image>(std::shared_ptr<const ImageImpl>(std::move(impl)));
}

}  // namespace

Image::Image(std::shared_ptr<const Impl> impl) : _impl(std::move(impl)) {}

Image Image::load(const std::string& path) {
    start_vips();
    // A fifo or a device would block the loader (or read forever) before any format is known.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        throw ImageError(path + ": is a directory");
    }
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        throw ImageError(path + ": not a regular file");
    }
    // Never by file name: libvips reads "name[options]" from file names, so a file called
    // "x.png[shrink=2]" would not be found and a name could set loader options. ImageMagick's
    // loader, the one for BMP, reads no sources here; BMP files are read whole into memory.
    std::string bmp_bytes;
    VipsImage* raw = starts_with_bmp_magic(path) ? open_bmp(path, bmp_bytes) : open_source(path);
    VipsPtr lazy(raw);
    // A file may declare any size in a few bytes. Nothing larger than the largest printable
    // raster (rows of at most 1992 dots, at most 65535 rows, in either orientation) is decoded,
    // so such a file cannot exhaust memory.
    const auto pixels = static_cast<std::uint64_t>(vips_image_get_width(lazy.get())) *
                        static_cast<std::uint64_t>(vips_image_get_height(lazy.get()));
    if (pixels > kMaxPixels) {
        throw ImageError(path + ": image of " + std::to_string(vips_image_get_width(lazy.get())) +
                         " x " + std::to_string(vips_image_get_height(lazy.get())) +
                         " pixels is larger than any label can print");
    }
    // Decode every pixel now, so that a damaged file fails before anything reaches the printer,
    // and keep only the gray that a print reads.
    return wrap(decode_gray(eight_bit(std::move(lazy)), path));
}

Image Image::from_pixels(int width, int height, int bands, std::span<const std::uint8_t> bytes) {
    start_vips();
    if (width < 0 || height < 0 || bands < 1 || bands > 4) {
        throw ArgumentError("image needs a size of at least 0 x 0 and 1 to 4 bands");
    }
    const auto expected = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                          static_cast<std::size_t>(bands);
    if (bytes.size() != expected) {
        throw ArgumentError("pixel data of " + std::to_string(bytes.size()) +
                            " bytes do not match " + std::to_string(width) + " x " +
                            std::to_string(height) + " x " + std::to_string(bands));
    }
    if (width == 0 || height == 0) return empty(width, height, bands);
    VipsImage* raw = vips_image_new_from_memory_copy(bytes.data(), bytes.size(), width, height,
                                                     bands, VIPS_FORMAT_UCHAR);
    if (!raw) fail_vips();
    raw->Type = bands >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W;
    return wrap(VipsPtr(raw));
}

int Image::width() const { return _impl->width; }
int Image::height() const { return _impl->height; }

Image Image::rotated(int degrees) const {
    VipsAngle angle;
    switch (degrees) {
        case 0:
            return *this;
        case 90:
            angle = VIPS_ANGLE_D90;
            break;
        case 180:
            angle = VIPS_ANGLE_D180;
            break;
        case 270:
            angle = VIPS_ANGLE_D270;
            break;
        default:
            throw ArgumentError("rotation must be 0, 90, 180 or 270 degrees");
    }
    if (!_impl->image) {
        const bool swap = degrees != 180;
        return empty(swap ? height() : width(), swap ? width() : height(), _impl->bands);
    }
    VipsImage* out = nullptr;
    if (vips_rot(_impl->image.get(), &out, angle, nullptr) != 0) fail_vips();
    VipsPtr turned(out);
    VipsImage* in_memory = vips_image_copy_memory(turned.get());
    if (!in_memory) fail_vips();
    return wrap(VipsPtr(in_memory));
}

PixelRows eight_bit_pixels(const Image& image) {
    PixelRows rows;
    rows.width = image.width();
    rows.height = image.height();
    VipsImage* source = detail::Access::impl(image).image.get();
    if (!source) return rows;
    g_object_ref(source);
    VipsPtr current = eight_bit(VipsPtr(source));
    // Gives back the same image, without a copy, when it is already in memory.
    VipsImage* in_memory = vips_image_copy_memory(current.get());
    if (!in_memory) fail_vips();
    current.reset(in_memory);

    rows.bands = vips_image_get_bands(current.get());
    rows.stride = VIPS_IMAGE_SIZEOF_LINE(current.get());
    rows.data = static_cast<const std::uint8_t*>(vips_image_get_data(current.get()));
    if (!rows.data) fail_vips();
    rows.keep = std::shared_ptr<VipsImage>(current.release(), Unref{});
    return rows;
}

}  // namespace inkless
