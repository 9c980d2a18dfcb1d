// Writes the documents the printer application's test prints, into the folder it is given:
//   label.jpg   the 320 x 240 checkerboard as a JPEG
//   label.pwg   the same as one page of 8-bit gray PWG raster at 203 dpi
//   huge.png    a PNG that declares 100000 x 100000 pixels
//   huge.pwg    a PWG raster page header that declares 100000 x 100000 dots, and no dots
//   long.pwg    a 96 x 2000 page of 8-bit gray PWG raster, longer than any label
//   badtype.pwg a page header of 2 bits a dot, which no raster type has
//   label.urf   the checkerboard as one page of 8-bit gray Apple raster (W8)
//   half.pwg    a 320 x 240 page of 1-bit PWG raster (black_1), its left half black
//   hostile-*.pwg  page headers no page can have (widths that wrap 32 bits, no dots, 4 bits a
//               dot, bytes a line that do not fit the dots, a resolution of 0), with a line of data
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/support/images.hpp"

namespace {

using inkless::testing::Pixels;

Pixels checkerboard(int width, int height) {
    Pixels pixels{width, height, 1, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels.bytes.push_back((x / 20 + y / 20) % 2 ? 0 : 255);
        }
    }
    return pixels;
}

// A raster stream (PWG, or Apple's) of one page of `pixels`, or of the header alone when
// `declared` gives a size of its own; `bits` other than 8 and 1 make a header no type has.
bool write_pwg(const Pixels& pixels, const std::filesystem::path& path, unsigned declared = 0,
               unsigned bits = 8, cups_mode_t mode = CUPS_RASTER_WRITE_PWG) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    cups_raster_t* raster = cupsRasterOpen(fd, mode);
    cups_page_header2_t header;
    cupsRasterInitPWGHeader(&header, pwgMediaForPWG("om_40x30_40x30mm"),
                            bits == 1 ? "black_1" : "sgray_8", 203, 203, "one-sided", nullptr);
    // The page's own size in dots, as a client sends it.
    header.cupsWidth = static_cast<unsigned>(pixels.width);
    header.cupsHeight = static_cast<unsigned>(pixels.height);
    header.cupsBytesPerLine = header.cupsWidth;
    header.cupsInteger[0] = 1;  // TotalPageCount
    if (declared) header.cupsWidth = header.cupsHeight = header.cupsBytesPerLine = declared;
    if (bits != 8) {
        header.cupsBitsPerColor = header.cupsBitsPerPixel = bits;
        header.cupsBytesPerLine = (header.cupsWidth * bits + 7) / 8;
    }
    bool ok = cupsRasterWriteHeader2(raster, &header);
    std::vector<unsigned char> line(header.cupsBytesPerLine);
    for (int y = 0; ok && !declared && y < pixels.height; ++y) {
        const unsigned char* row = pixels.bytes.data() + static_cast<std::size_t>(y) *
                                                             static_cast<std::size_t>(pixels.width);
        if (bits == 1) {  // black_1: a set bit is a black dot
            std::fill(line.begin(), line.end(), 0);
            for (int x = 0; x < pixels.width; ++x) {
                if (row[x] < 128) line[static_cast<std::size_t>(x / 8)] |= 0x80 >> (x % 8);
            }
        } else {
            std::copy(row, row + header.cupsBytesPerLine, line.begin());
        }
        ok = cupsRasterWritePixels(raster, line.data(), header.cupsBytesPerLine) ==
             header.cupsBytesPerLine;
    }
    cupsRasterClose(raster);
    return ::close(fd) == 0 && ok;
}

// A PWG page header of 320 x 240 gray dots changed by `change`, and 64 bytes of data after it.
template <class Change>
bool write_hostile(const std::filesystem::path& path, Change change) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_PWG);
    cups_page_header2_t header;
    cupsRasterInitPWGHeader(&header, pwgMediaForPWG("om_40x30_40x30mm"), "sgray_8", 203, 203,
                            "one-sided", nullptr);
    header.cupsWidth = 320;
    header.cupsHeight = 240;
    header.cupsBytesPerLine = 320;
    header.cupsInteger[0] = 1;
    change(header);
    const bool ok = cupsRasterWriteHeader2(raster, &header);
    cupsRasterClose(raster);
    const std::vector<unsigned char> data(64, 0);
    return ok && ::write(fd, data.data(), data.size()) == 64 && ::close(fd) == 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const Pixels label = checkerboard(320, 240);
    inkless::testing::save(label, folder / "label.jpg", "[Q=95]");
    std::ofstream(folder / "huge.png", std::ios::binary)
        << inkless::testing::png_declaring(100000, 100000);
    Pixels tall = checkerboard(96, 2000);
    Pixels half{320, 240, 1, {}};
    for (int y = 0; y < half.height; ++y) {
        for (int x = 0; x < half.width; ++x) half.bytes.push_back(x < 160 ? 0 : 255);
    }
    if (!write_pwg(label, folder / "label.pwg") || !write_pwg(label, folder / "huge.pwg", 100000) ||
        !write_pwg(tall, folder / "long.pwg") || !write_pwg(label, folder / "badtype.pwg", 0, 2) ||
        !write_pwg(label, folder / "label.urf", 0, 8, CUPS_RASTER_WRITE_APPLE) ||
        !write_pwg(half, folder / "half.pwg", 0, 1) ||
        !write_hostile(folder / "hostile-wraps.pwg",
                       [](auto& h) { h.cupsWidth = 0x20000001, h.cupsBytesPerLine = 1; }) ||
        !write_hostile(folder / "hostile-negative.pwg",
                       [](auto& h) { h.cupsWidth = 0x80000001, h.cupsBytesPerLine = 1; }) ||
        !write_hostile(folder / "hostile-no-width.pwg",
                       [](auto& h) { h.cupsWidth = 0, h.cupsBytesPerLine = 0; }) ||
        !write_hostile(folder / "hostile-4-bits.pwg",
                       [](auto& h) {
                           h.cupsBitsPerColor = h.cupsBitsPerPixel = 4;
                           h.cupsBytesPerLine = 160;
                       }) ||
        !write_hostile(folder / "hostile-short-lines.pwg",
                       [](auto& h) { h.cupsBytesPerLine = 1; }) ||
        !write_hostile(folder / "hostile-resolution.pwg",
                       [](auto& h) { h.HWResolution[0] = h.HWResolution[1] = 0; })) {
        std::perror("PWG raster");
        return 1;
    }
    return 0;
}
