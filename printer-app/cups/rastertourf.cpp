// inkless-rastertourf: a CUPS filter from CUPS or PWG raster to Apple raster.
//
// CUPS sets up a printer application's printer ("lpadmin -m everywhere") to receive Apple
// raster when it offers it, and Debian's filters make PWG raster from PDF but no Apple raster,
// so without this step CUPS refuses PDFs for such a printer. 8-bit gray passes through; 1-bit
// black becomes 8-bit gray, the one gray Apple raster has.
//   inkless-rastertourf JOB USER TITLE COPIES OPTIONS [FILE]
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "printer-app/one_bit.hpp"

namespace {

bool convert(cups_raster_t* in, cups_raster_t* out) {
    cups_page_header2_t header;
    int pages = 0;
    while (cupsRasterReadHeader2(in, &header)) {
        const bool one_bit = header.cupsBitsPerPixel == 1;
        if (!one_bit && header.cupsBitsPerPixel != 8) {
            std::fprintf(stderr, "ERROR: %u bits a pixel cannot be sent as Apple raster\n",
                         header.cupsBitsPerPixel);
            return false;
        }
        std::vector<unsigned char> line(header.cupsBytesPerLine);
        cups_page_header2_t gray = header;
        if (one_bit) {
            gray.cupsBitsPerColor = gray.cupsBitsPerPixel = 8;
            gray.cupsBytesPerLine = gray.cupsWidth;
            gray.cupsColorSpace = CUPS_CSPACE_SW;
        }
        if (!cupsRasterWriteHeader2(out, &gray)) return false;
        std::vector<unsigned char> out_line(gray.cupsBytesPerLine);
        const bool set_is_black = header.cupsColorSpace == CUPS_CSPACE_K;
        for (unsigned y = 0; y < header.cupsHeight; ++y) {
            if (cupsRasterReadPixels(in, line.data(), header.cupsBytesPerLine) !=
                header.cupsBytesPerLine) {
                std::fprintf(stderr, "ERROR: page %d ends early\n", pages + 1);
                return false;
            }
            if (one_bit) {
                inkless::app::expand_one_bit(line.data(), 0, gray.cupsWidth, set_is_black,
                                             out_line.data());
            } else {
                std::memcpy(out_line.data(), line.data(), out_line.size());
            }
            if (cupsRasterWritePixels(out, out_line.data(), gray.cupsBytesPerLine) !=
                gray.cupsBytesPerLine) {
                return false;
            }
        }
        ++pages;
        std::fprintf(stderr, "PAGE: %d 1\n", pages);
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 6 || argc > 7) {
        std::fprintf(stderr, "Usage: %s job user title copies options [file]\n", argv[0]);
        return 1;
    }
    const int fd = argc == 7 ? ::open(argv[6], O_RDONLY) : 0;
    if (fd < 0) {
        std::perror(argv[6]);
        return 1;
    }
    cups_raster_t* in = cupsRasterOpen(fd, CUPS_RASTER_READ);
    cups_raster_t* out = cupsRasterOpen(1, CUPS_RASTER_WRITE_APPLE);
    const bool ok = in && out && convert(in, out);
    cupsRasterClose(out);
    cupsRasterClose(in);
    if (fd != 0) ::close(fd);
    return ok ? 0 : 1;
}
