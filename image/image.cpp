// Image on libvips: loading through an allow-list of raster loaders (files are kept as the gray
// a label prints), pixels from memory, exact quarter turns, and the 8-bit pixels the raster
// conversion reads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "image/luma.hpp"
#include "image/pixels.hpp"
#include "image/scale.hpp"
#include "inkless/inkless.hpp"
#include "internal/access.hpp"
#include "internal/dot_limits.hpp"
#include "log/log.hpp"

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
// libjpeg reports missing and corrupt pixel data (a file cut short, zeros where data should be)
// as warnings and fills in gray, so its warnings refuse the file; the other decoders report such
// data as errors, and warn only about metadata.
using SourceLoader = int (*)(VipsSource*, VipsImage**, ...);
struct RasterLoader {
    const char* name;
    SourceLoader load;
    VipsFailOn fail_on;
};
const std::array<RasterLoader, 6> kRasterLoaders = {{
    {"pngload_source", vips_pngload_source, VIPS_FAIL_ON_ERROR},
    {"jpegload_source", vips_jpegload_source, VIPS_FAIL_ON_WARNING},
    {"gifload_source", vips_gifload_source, VIPS_FAIL_ON_ERROR},
    {"tiffload_source", vips_tiffload_source, VIPS_FAIL_ON_ERROR},
    {"webpload_source", vips_webpload_source, VIPS_FAIL_ON_ERROR},
    {"heifload_source", vips_heifload_source, VIPS_FAIL_ON_ERROR},  // HEIF and AVIF
}};

constexpr std::uint64_t kMaxPixels =
    static_cast<std::uint64_t>(raster::kMaxRowDots) * static_cast<std::uint64_t>(raster::kMaxRows);

// libvips and the decoders under it speak through GLib's log, in libvips' domain. Their warnings
// are noise to a user (a damaged file is refused with its own message, a stray profile is
// harmless), so they go to the process log below its usual threshold, in its format; criticals
// stay visible. Other domains are the program's own business.
void log_from_glib(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    const char* from = domain ? domain : "VIPS";
    if (level & (G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG)) return;  // GLib drops these too
    if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) {
        INKLESS_WARNING("{}: {}", from, message);
    } else {
        INKLESS_DEBUG("{}: {}", from, message);
    }
}

void start_vips() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_log_set_handler(
            "VIPS",
            static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
            log_from_glib, nullptr);
        if (VIPS_INIT("inkless") != 0) fail_vips();
        vips_block_untrusted_set(TRUE);
        vips_operation_block_set("VipsForeignLoadPdf", TRUE);
        vips_operation_block_set("VipsForeignLoadSvg", TRUE);
        // ImageMagick reads BMP: its loader's class is named after ImageMagick 6 or 7, as the
        // libvips of the machine was built (Debian 12 and 13 differ).
        vips_operation_block_set("VipsForeignLoadMagick", FALSE);
        vips_operation_block_set("VipsForeignLoadMagick7", FALSE);
        vips_cache_set_max(0);
    });
}

// A file its decoder gave up on: cut short, damaged, or beyond what the decoder takes. The
// decoders' own words differ from one libvips to the next; they go to the log, and the user reads
// the same sentence wherever inkless runs.
[[noreturn]] void fail_decode(const std::string& path) {
    std::string words = vips_error_buffer();
    vips_error_clear();
    while (!words.empty() && (words.back() == '\n' || words.back() == ' ')) words.pop_back();
    if (!words.empty()) INKLESS_DEBUG("{}: {}", path, words);
    throw ImageError(path + ": the file could not be decoded");
}

[[noreturn]] void refuse_format(const std::string& path) {
    throw ImageError(path + ": not a raster image format that inkless reads");
}

[[noreturn]] void refuse_size(const std::string& path, std::uint64_t width, std::uint64_t height) {
    throw ImageError(path + ": image of " + std::to_string(width) + " x " + std::to_string(height) +
                     " pixels is larger than any label can print");
}

// A file may declare any size in a few bytes. Nothing larger than the largest printable raster
// (rows of at most 1992 dots, at most 65535 rows, in either orientation) is decoded, so such a
// file cannot exhaust memory; the caller's own test comes next.
void check_declared_size(const std::string& path, std::uint64_t width, std::uint64_t height,
                         const Image::SizeCheck& check_size) {
    if (width > kMaxPixels || height > kMaxPixels || width * height > kMaxPixels) {
        refuse_size(path, width, height);
    }
    if (check_size) check_size(static_cast<int>(width), static_cast<int>(height));
}

// The bytes a load reads: a file's descriptor, or what a pipe delivered.
class Input {
  public:
    Input(const std::string& path, const struct stat& info) : _path(path) {
        _fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (_fd < 0) fail_reading(path);
        // Files of /proc and /sys say they are empty and are not: read them like a pipe.
        _regular = S_ISREG(info.st_mode) && info.st_size > 0;
    }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input() { ::close(_fd); }

    // A file whose size is known, which libvips may read by itself.
    bool regular() const { return _regular; }

    // Appends up to `limit` bytes in all to `bytes`; stops early at the end of the input.
    void read_up_to(std::string& bytes, std::size_t limit) {
        while (bytes.size() < limit) {
            const std::size_t want = std::min<std::size_t>(limit - bytes.size(), 1 << 20);
            const std::size_t at = bytes.size();
            bytes.resize(at + want);
            const ssize_t n = ::read(_fd, bytes.data() + at, want);
            if (n < 0 && errno == EINTR) {
                bytes.resize(at);
                continue;
            }
            if (n < 0) fail_reading(_path);
            bytes.resize(at + static_cast<std::size_t>(n));
            if (n == 0) return;
        }
    }

  private:
    [[noreturn]] static void fail_reading(const std::string& path) {
        throw ImageError(path + ": " + std::strerror(errno));
    }

    std::string _path;
    int _fd = -1;
    bool _regular = false;
};

// What a pipe may deliver at the most: far beyond any printable image in any format.
constexpr std::size_t kPipeLimit = std::size_t{256} << 20;

bool is_bmp(std::string_view head) { return head.size() >= 2 && head[0] == 'B' && head[1] == 'M'; }

std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return value;
}

// A BMP file's size and the bytes that can hold its pixels, from its headers: the offset of the
// pixels plus twice the rows' size (run-length coding can grow a row) and some slack, or the
// file's own size where its header gives one within that (ImageMagick refuses data longer than
// the size the header declares: "length and filesize do not match"). Absent when the headers
// are cut short; the decoder then says what is wrong.
struct BmpShape {
    std::uint64_t width, height, bytes_needed;
};
constexpr std::size_t kBmpHeaders = 30;
// ImageMagick, which reads BMP, is capped by the machine's policy (16000 pixels a side on Debian
// 12, more on 13); the same bound holds everywhere.
constexpr std::uint64_t kMaxBmpSide = 16000;

std::optional<BmpShape> bmp_shape(std::string_view head) {
    if (head.size() < kBmpHeaders) return std::nullopt;
    const std::uint32_t pixels_at = little_endian(head, 10, 4);
    const bool core = little_endian(head, 14, 4) == 12;  // the old OS/2 header: 16-bit sizes
    const std::uint64_t width = core ? little_endian(head, 18, 2) : little_endian(head, 18, 4);
    std::uint64_t height = core ? little_endian(head, 20, 2) : little_endian(head, 22, 4);
    if (!core && (height & 0x80000000u)) height = 0x100000000ull - height;  // top-down rows
    const std::uint64_t bits = core ? little_endian(head, 24, 2) : little_endian(head, 28, 2);
    const std::uint64_t row =
        ((std::min<std::uint64_t>(width, 0x7FFFFFFF) * std::max<std::uint64_t>(bits, 1) + 31) /
         32) *
        4;
    const std::uint64_t can_need = pixels_at + 2 * (row + 2) * height + 65536;
    const std::uint64_t declared = little_endian(head, 2, 4);
    return BmpShape{width, height,
                    declared >= kBmpHeaders && declared <= can_need ? declared : can_need};
}

// ImageMagick's loader reads BMP for libvips. It is given only data that begin as a BMP, because
// it also reads formats that pull in other files; only as much of it as the pixels can need.
// `bytes` hold the data; the image reads them in place until decoded, so they must outlive it.
VipsImage* open_bmp(const std::string& path, std::string& bytes, Input& input,
                    const Image::SizeCheck& check_size) {
    input.read_up_to(bytes, kBmpHeaders);
    std::size_t limit = input.regular() ? SIZE_MAX : kPipeLimit;
    if (auto shape = bmp_shape(bytes)) {
        check_declared_size(path, shape->width, shape->height, check_size);
        if (shape->width > kMaxBmpSide || shape->height > kMaxBmpSide) {
            throw ImageError(path + ": BMP images are read up to " + std::to_string(kMaxBmpSide) +
                             " pixels a side; save it as PNG instead");
        }
        limit = std::min<std::uint64_t>(limit, shape->bytes_needed);
    }
    input.read_up_to(bytes, limit);
    if (bytes.size() > limit) bytes.resize(limit);
    VipsImage* image = nullptr;
    if (vips_magickload_buffer(bytes.data(), bytes.size(), &image, "access", VIPS_ACCESS_SEQUENTIAL,
                               "fail_on", VIPS_FAIL_ON_ERROR, nullptr) != 0) {
        fail_decode(path);
    }
    return image;
}

// Whether JPEG data hold an end-of-image marker after their first scan. libjpeg decodes zeros
// where a download stopped as if they were pixels, without a word; a file whose scans never end
// was cut short. (Scan data cannot hold the marker: a 0xFF byte in them is followed by 0x00 or a
// restart marker.)
class JpegEndFinder {
  public:
    void feed(std::string_view bytes) {
        for (char ch : bytes) {
            const auto c = static_cast<unsigned char>(ch);
            if (_after_ff && c == 0xDA) _in_scan = true;
            if (_after_ff && c == 0xD9 && _in_scan) _ended = true;
            _after_ff = c == 0xFF;
        }
    }
    bool ended() const { return _ended; }

  private:
    bool _after_ff = false, _in_scan = false, _ended = false;
};

bool jpeg_ends(const std::string& path, std::string_view in_memory, bool regular) {
    JpegEndFinder finder;
    if (!regular) {
        finder.feed(in_memory);
        return finder.ended();
    }
    std::ifstream in(path, std::ios::binary);
    std::string chunk(1 << 16, '\0');
    while (!finder.ended() && in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()))) {
        finder.feed(chunk);
    }
    finder.feed(std::string_view(chunk.data(), static_cast<std::size_t>(in.gcount())));
    return finder.ended();
}

// Every other format through the allow-listed loaders, from the file itself or from the bytes a
// pipe delivered (`bytes`, which must outlive the image).
VipsImage* open_raster(const std::string& path, VipsSource* source, std::string_view in_memory,
                       bool regular) {
    for (const auto& loader : kRasterLoaders) {
        if (!vips_foreign_is_a_source(loader.name, source)) continue;
        if (loader.load == vips_jpegload_source && !jpeg_ends(path, in_memory, regular)) {
            throw ImageError(path + ": JPEG data end before the image does (file cut short)");
        }
        // Tests of loaders missing from this libvips leave a message behind; they do not count.
        vips_error_clear();
        VipsImage* image = nullptr;
        if (loader.load(source, &image, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on", loader.fail_on,
                        nullptr) != 0) {
            fail_decode(path);
        }
        return image;
    }
    vips_error_clear();
    refuse_format(path);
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

// Decodes `image` (8-bit gray or RGB) into memory as gray, a strip of rows at a time on this
// thread: a colour image never sits in memory whole, and every decoder error reaches the caller
// (libvips' threaded copy can lose one tile's error and hand back a damaged image as whole).
VipsPtr decode_gray(VipsPtr image, const std::string& path) {
    const int width = vips_image_get_width(image.get());
    const int height = vips_image_get_height(image.get());
    const bool gray_source = vips_image_get_bands(image.get()) == 1;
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
        if (vips_region_prepare(region.get(), &strip) != 0) fail_decode(path);
        for (int y = top; y < top + strip.height; ++y) {
            const VipsPel* row = VIPS_REGION_ADDR(region.get(), 0, y);
            VipsPel* out = VIPS_IMAGE_ADDR(gray.get(), 0, y);
            if (gray_source) {
                std::memcpy(out, row, static_cast<std::size_t>(width));
            } else {
                luma_row(row, static_cast<std::size_t>(width), out);
            }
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

using ImageImpl = detail::ImplOf<Image>;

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

Image Image::load(const std::string& path, const SizeCheck& check_size) {
    start_vips();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw ImageError(path + ": " + std::strerror(errno));
    if (S_ISDIR(info.st_mode)) throw ImageError(path + ": is a directory");
    // A device would feed the loader without end; a pipe (`-i /dev/stdin`, `<(...)`) is read
    // into memory once, up to a bound.
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) {
        throw ImageError(path + ": not a regular file or a pipe");
    }
    Input input(path, info);
    // Never by file name: libvips reads "name[options]" from file names, so a file called
    // "x.png[shrink=2]" would not be found and a name could set loader options.
    std::string bytes;
    input.read_up_to(bytes, 2);
    std::unique_ptr<VipsSource, Unref> source;
    VipsPtr lazy;
    if (is_bmp(bytes)) {
        lazy.reset(open_bmp(path, bytes, input, check_size));
    } else {
        if (input.regular()) {
            source.reset(vips_source_new_from_file(path.c_str()));
        } else {
            input.read_up_to(bytes, kPipeLimit + 1);
            if (bytes.size() > kPipeLimit) {
                throw ImageError(path + ": more than " + std::to_string(kPipeLimit >> 20) +
                                 " MiB from a pipe; save it as a file");
            }
            source.reset(vips_source_new_from_memory(bytes.data(), bytes.size()));
        }
        if (!source) fail_vips(path);
        lazy.reset(open_raster(path, source.get(), bytes, input.regular()));
    }
    check_declared_size(path, static_cast<std::uint64_t>(vips_image_get_width(lazy.get())),
                        static_cast<std::uint64_t>(vips_image_get_height(lazy.get())), check_size);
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

Image Image::cropped(int left, int top, int width, int height) const {
    if (left < 0 || top < 0 || width < 0 || height < 0 || left + width > _impl->width ||
        top + height > _impl->height) {
        throw ArgumentError("the area to keep lies outside the image");
    }
    if (width == _impl->width && height == _impl->height) return *this;
    if (!_impl->image || width == 0 || height == 0) return empty(width, height, _impl->bands);
    VipsImage* out = nullptr;
    if (vips_extract_area(_impl->image.get(), &out, left, top, width, height, nullptr) != 0) {
        fail_vips();
    }
    VipsPtr area(out);
    VipsImage* in_memory = vips_image_copy_memory(area.get());
    if (!in_memory) fail_vips();
    return wrap(VipsPtr(in_memory));
}

Image Image::thresholded(int level) const {
    if (level < 0 || level > 256) throw ArgumentError("the threshold must lie from 0 to 256");
    const PixelRows rows = eight_bit_pixels(*this);
    if (!rows.data || rows.width == 0 || rows.height == 0) return *this;
    const auto width = static_cast<std::size_t>(rows.width);
    std::vector<std::uint8_t> out(width * static_cast<std::size_t>(rows.height));
    std::vector<std::uint8_t> gray(width);
    for (int y = 0; y < rows.height; ++y) {
        const std::uint8_t* luma = rows.row(y);
        if (rows.bands == 3) {
            luma_row(luma, width, gray.data());
            luma = gray.data();
        }
        std::uint8_t* line = out.data() + static_cast<std::size_t>(y) * width;
        for (std::size_t x = 0; x < width; ++x) line[x] = luma[x] < level ? 0 : 255;
    }
    return from_pixels(rows.width, rows.height, 1, out);
}

void Image::write_png(const std::string& path, int dpi) const {
    if (dpi <= 0) throw ArgumentError("the resolution must be above 0 dots per inch");
    if (!_impl->image) throw ImageError(path + ": an image without pixels cannot be written");
    const PixelRows rows = eight_bit_pixels(*this);
    bool black_and_white = rows.bands == 1;
    for (int y = 0; black_and_white && y < rows.height; ++y) {
        const std::uint8_t* line = rows.row(y);
        black_and_white =
            std::all_of(line, line + rows.width, [](std::uint8_t v) { return v == 0 || v == 255; });
    }
    VipsImage* copy = nullptr;
    if (vips_copy(_impl->image.get(), &copy, "xres", dpi / 25.4, "yres", dpi / 25.4, nullptr) !=
        0) {
        fail_vips(path);
    }
    VipsPtr out(copy);
    // Never by file name: libvips would read options from "name[...]".
    std::unique_ptr<VipsTarget, void (*)(VipsTarget*)> target(vips_target_new_to_file(path.c_str()),
                                                              [](VipsTarget* t) {
                                                                  if (t) g_object_unref(t);
                                                              });
    if (!target) fail_vips(path);
    const int rc = black_and_white
                       ? vips_pngsave_target(out.get(), target.get(), "bitdepth", 1, nullptr)
                       : vips_pngsave_target(out.get(), target.get(), nullptr);
    if (rc != 0) fail_vips(path);
}

Image scaled_to_fit(const Image& image, int width, int height) {
    const double scale = std::min(static_cast<double>(std::max(width, 1)) / image.width(),
                                  static_cast<double>(std::max(height, 1)) / image.height());
    const int fit_width =
        std::clamp(static_cast<int>(image.width() * scale), 1, std::max(width, 1));
    const int fit_height =
        std::clamp(static_cast<int>(image.height() * scale), 1, std::max(height, 1));
    const PixelRows rows = eight_bit_pixels(image);
    std::vector<std::uint8_t> gray(static_cast<std::size_t>(image.width()) *
                                   static_cast<std::size_t>(image.height()));
    for (int y = 0; y < rows.height; ++y) {
        std::uint8_t* line = gray.data() + static_cast<std::size_t>(y) * rows.width;
        if (rows.bands == 3) {
            luma_row(rows.row(y), static_cast<std::size_t>(rows.width), line);
        } else {
            std::copy_n(rows.row(y), rows.width, line);
        }
    }
    VipsImage* raw = vips_image_new_from_memory(gray.data(), gray.size(), image.width(),
                                                image.height(), 1, VIPS_FORMAT_UCHAR);
    if (!raw) fail_vips();
    VipsPtr source(raw);
    VipsImage* resized = nullptr;
    if (vips_resize(source.get(), &resized, static_cast<double>(fit_width) / image.width(),
                    "vscale", static_cast<double>(fit_height) / image.height(), nullptr) != 0) {
        fail_vips();
    }
    VipsPtr scaled(resized);
    // Rounding inside the resize may leave a pixel more or less than asked for.
    VipsImage* exact = nullptr;
    if (vips_embed(scaled.get(), &exact, 0, 0, fit_width, fit_height, "extend", VIPS_EXTEND_COPY,
                   nullptr) != 0) {
        fail_vips();
    }
    VipsPtr sized(exact);
    VipsImage* in_memory = vips_image_copy_memory(sized.get());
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
