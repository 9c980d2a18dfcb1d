// A block of 8-bit gray pixels (0 black, 255 white) that the label is put together from.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace inkless::label {

struct GrayArea {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // rows top to bottom, `width` bytes each

    GrayArea() = default;
    GrayArea(int w, int h)
        : width(w),
          height(h),
          pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 255) {}

    std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
    const std::uint8_t* row(int y) const {
        return pixels.data() + static_cast<std::size_t>(y) * width;
    }

    // Copies `other` with its top left corner at (left, top); what falls outside is cut off.
    void paste(const GrayArea& other, int left, int top) {
        for (int y = std::max(0, -top); y < other.height && top + y < height; ++y) {
            const int from = std::max(0, -left);
            const int to = std::min(other.width, width - left);
            if (from < to)
                std::copy(other.row(y) + from, other.row(y) + to, row(top + y) + left + from);
        }
    }
};

}  // namespace inkless::label
