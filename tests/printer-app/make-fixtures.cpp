// Writes the documents the printer application's test prints, into the folder it is given:
//   label.jpg   the 320 x 240 checkerboard as a JPEG
//   label.pwg   the same as one page of 8-bit gray PWG raster at 203 dpi
//   huge.png    a PNG that declares 100000 x 100000 pixels
//   huge.pwg    a PWG raster page header that declares 100000 x 100000 dots, and no dots
//   long.pwg    a 96 x 2000 page of 8-bit gray PWG raster, longer than any label
//   badtype.pwg a page header of 2 bits a dot, which no raster type has
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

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

// A PWG raster stream of one page of `pixels`, or of the header alone when `declared` gives a
// size of its own.
bool write_pwg(const Pixels& pixels, const std::filesystem::path& path, unsigned declared = 0,
               unsigned bits = 8) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_PWG);
    cups_page_header2_t header;
    cupsRasterInitPWGHeader(&header, pwgMediaForPWG("om_40x30_40x30mm"), "sgray_8", 203, 203,
                            "one-sided", nullptr);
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
    for (int y = 0; ok && !declared && y < pixels.height; ++y) {
        ok = cupsRasterWritePixels(raster,
                                   const_cast<unsigned char*>(pixels.bytes.data()) +
                                       static_cast<std::size_t>(y) * pixels.width,
                                   header.cupsBytesPerLine) == header.cupsBytesPerLine;
    }
    cupsRasterClose(raster);
    return ::close(fd) == 0 && ok;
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
    if (!write_pwg(label, folder / "label.pwg") || !write_pwg(label, folder / "huge.pwg", 100000) ||
        !write_pwg(tall, folder / "long.pwg") || !write_pwg(label, folder / "badtype.pwg", 0, 2)) {
        std::perror("PWG raster");
        return 1;
    }
    return 0;
}
