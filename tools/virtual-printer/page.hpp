// One printed page as the printhead would lay it down: rows placed by their index, bits read
// with the filler bits at the start of each row.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace inkless::virtual_printer {

class Page {
  public:
    // The dimensions as announced: rows first, then the width in dots.
    Page(int rows, int width);

    // Places one raster row frame's data (row index, counts, 1, row bytes). Problems are
    // counted, and described in the returned text (empty when the row is sound).
    std::string add_row(std::span<const std::uint8_t> data);

    int rows() const { return _rows; }
    int width() const { return _width; }
    int received() const { return _received; }
    int missing() const;
    int repeated() const { return _repeated; }
    int out_of_range() const { return _out_of_range; }
    int wrong_length() const { return _wrong_length; }
    bool sound() const { return missing() + _repeated + _out_of_range + _wrong_length == 0; }

    // "10 x 2 dots, 2 rows received, 0 missing, 0 repeated, 0 out of range, 0 wrong length"
    std::string summary() const;

    // Writes a 1-bit PNG at `dpi` (the model's resolution), black where a dot is printed. A
    // page without dots to place (no rows or no width) is written as nothing and gives false.
    bool write_png(const std::string& path, int dpi) const;

  private:
    int _rows;
    int _width;
    std::vector<std::uint8_t> _pixels;  // 0 dot, 255 blank, rows x width
    std::vector<bool> _seen;
    int _received = 0, _repeated = 0, _out_of_range = 0, _wrong_length = 0;
};

}  // namespace inkless::virtual_printer
