// Test images: pixels made in memory and saved as real files through libvips' savers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "image/pixels.hpp"
#include "inkless/inkless.hpp"

namespace inkless::testing {

struct Pixels {
    int width = 0;
    int height = 0;
    int bands = 1;
    std::vector<std::uint8_t> bytes;

    std::uint8_t at(int x, int y, int band = 0) const {
        return bytes[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)) *
                         static_cast<std::size_t>(bands) +
                     static_cast<std::size_t>(band)];
    }
};

// A black-and-white pattern (0 black, 255 white) with no two rows alike.
Pixels pattern(int width, int height, unsigned seed = 1);

// Saves `pixels` to `path`; the saver is chosen from the file's extension and takes libvips'
// option string, e.g. "[Q=100]". A pixels value with `pages` > 1 is saved as that many frames
// stacked vertically.
void save(const Pixels& pixels, const std::filesystem::path& path, const std::string& options = "",
          int pages = 1);

// The 8-bit gray or RGB pixels the raster conversion would read from `image`.
Pixels read_pixels(const Image& image);

// A PNG that declares width x height pixels and carries a few bytes of compressed data.
std::string png_declaring(std::uint32_t width, std::uint32_t height);

// A fresh empty folder for one test, removed with it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return _path; }
    std::filesystem::path operator/(const std::string& name) const { return _path / name; }

  private:
    std::filesystem::path _path;
};

}  // namespace inkless::testing
