/*
 * Builds a page image from raster row frames, one byte per dot, and tallies what was wrong with
 * them. add_row checks a frame and expands its bits into the pixel buffer; missing, summary and
 * write_png read the outcome. A refused frame touches neither pixels nor seen flags, so a row
 * within the page stays missing until a sound copy arrives.
 */
#include "tools/virtual-printer/page.hpp"

#include <vips/vips.h>

#include <stdexcept>

namespace inkless::virtual_printer {

namespace {
constexpr std::size_t kRowHeader = 6;
}

// Pixels start blank, so a row that never arrives comes out white. The casts come before the
// product because 65535 x 65535 would overflow an int.
Page::Page(int rows, int width)
    : _rows(rows),
      _width(width),
      _pixels(static_cast<std::size_t>(rows) * static_cast<std::size_t>(width), 255),
      _seen(static_cast<std::size_t>(rows), false) {}

std::string Page::add_row(std::span<const std::uint8_t> data) {
    ++_received;
    const std::size_t nbytes = (static_cast<std::size_t>(_width) + 7) / 8;
    if (data.size() < kRowHeader) {
        ++_wrong_length;
        return "row frame of " + std::to_string(data.size()) + " bytes has no header";
    }
    const int y = (data[0] << 8) | data[1];
    if (data[2] != 0 || data[3] != 0 || data[4] != 0 || data[5] != 1) {
        ++_wrong_length;
        return "row " + std::to_string(y) + " has a malformed header";
    }
    auto line = data.subspan(kRowHeader);
    if (line.size() != nbytes) {
        ++_wrong_length;
        return "row " + std::to_string(y) + " has " + std::to_string(line.size()) +
               " bytes, expected " + std::to_string(nbytes);
    }
    // Two unsigned bytes cannot give a negative index, so the upper bound is enough; it must be
    // checked before _seen and _pixels are indexed.
    if (y >= _rows) {
        ++_out_of_range;
        return "row " + std::to_string(y) + " is outside the page's " + std::to_string(_rows) +
               " rows";
    }
    const auto row = static_cast<std::size_t>(y);
    std::string problem;
    // A repeated row is counted but still drawn, so the last copy wins.
    if (_seen[row]) {
        ++_repeated;
        problem = "row " + std::to_string(y) + " was sent again";
    }
    _seen[row] = true;
    // A width of 10 takes 2 bytes and leaves 6 filler bits: dot 0 is then bit 6 of byte 0, reached
    // by a shift of 1.
    const std::size_t filler = nbytes * 8 - static_cast<std::size_t>(_width);
    std::uint8_t* out = _pixels.data() + row * static_cast<std::size_t>(_width);
    for (std::size_t x = 0; x < static_cast<std::size_t>(_width); ++x) {
        const std::size_t bit = filler + x;
        const bool dot = (line[bit / 8] >> (7 - bit % 8)) & 1;
        out[x] = dot ? 0 : 255;
    }
    return problem;
}

int Page::missing() const {
    int n = 0;
    for (bool seen : _seen) n += seen ? 0 : 1;
    return n;
}

std::string Page::summary() const {
    return std::to_string(_width) + " x " + std::to_string(_rows) + " dots, " +
           std::to_string(_received) + " rows received, " + std::to_string(missing()) +
           " missing, " + std::to_string(_repeated) + " repeated, " +
           std::to_string(_out_of_range) + " out of range, " + std::to_string(_wrong_length) +
           " wrong length";
}

bool Page::write_png(const std::string& path, int dpi) const {
    if (_rows == 0 || _width == 0) return false;
    // vips uses this memory without copying it, so _pixels must stay unchanged until the image is
    // released.
    VipsImage* image = vips_image_new_from_memory(_pixels.data(), _pixels.size(), _width, _rows, 1,
                                                  VIPS_FORMAT_UCHAR);
    if (!image) throw std::runtime_error(vips_error_buffer());
    image->Xres = image->Yres = dpi / 25.4;  // pixels per millimetre
    int rc = vips_pngsave(image, path.c_str(), "bitdepth", 1, nullptr);
    g_object_unref(image);
    if (rc != 0) throw std::runtime_error(vips_error_buffer());
    return true;
}

}  // namespace inkless::virtual_printer
