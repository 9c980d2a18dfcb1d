// encode-file IN OUT.pbm: loads an image as the command does and writes every raster row as a
// binary PBM (1 = dot), for timing the whole pipeline against other tools.
#include <cstdio>
#include <iostream>

#include "image/pixels.hpp"
#include "protocol/raster.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: encode-file IN OUT.pbm\n";
        return 2;
    }
    try {
        auto dots = inkless::to_dots(inkless::eight_bit_pixels(inkless::Image::load(argv[1])));
        std::FILE* out = std::fopen(argv[2], "wb");
        if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
        std::fprintf(out, "P4\n%d %d\n", dots.width, dots.height);
        // PBM rows are padded at their end; ours carry the filler bits at their start.
        const std::size_t n = inkless::row_bytes(dots.width);
        const int shift = static_cast<int>(n * 8) - dots.width;
        std::vector<std::uint8_t> row(n);
        for (int y = 0; y < dots.height; ++y) {
            auto src = dots.row(y);
            for (std::size_t i = 0; i < n; ++i) {
                const unsigned hi = static_cast<unsigned>(src[i]) << shift;
                const unsigned lo = i + 1 < n ? src[i + 1] >> (8 - shift) : 0;
                row[i] = static_cast<std::uint8_t>((shift ? (hi | lo) : src[i]) & 0xFF);
            }
            std::fwrite(row.data(), 1, n, out);
        }
        std::fclose(out);
    } catch (const std::exception& e) {
        std::cerr << "encode-file: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
