// The raster side of a print job: source pixels to 1-bit dots (BT.601 gray, inverted,
// Floyd-Steinberg), rows packed with their filler bits first, and the raster row frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "image/pixels.hpp"
#include "inkless/inkless.hpp"
#include "protocol/packet.hpp"
#include "protocol/wire.hpp"

namespace inkless {

// Bytes that one row of `width` pixels packs into: ceil(width / 8).
constexpr std::size_t row_bytes(int width) { return (static_cast<std::size_t>(width) + 7) / 8; }

// 1 bit a pixel, 1 a dot; each row is row_bytes(width) bytes with the filler bits at its start.
struct DotRaster {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bits;

    std::span<const std::uint8_t> row(int y) const {
        const std::size_t n = row_bytes(width);
        return std::span(bits).subspan(static_cast<std::size_t>(y) * n, n);
    }
};

// Converts 8-bit gray or RGB pixels to dots: dark pixels become dots, mid-tones dither.
// ArgumentError when the image has rows but no columns.
DotRaster to_dots(const PixelRows& source);

// The data of the raster row frame for row `y`: the six-byte header, then `line_data`.
// ArgumentError when y exceeds 65535.
Bytes row_frame_data(int y, std::span<const std::uint8_t> line_data);

// The raster row frames of one image, made one at a time; the image is converted to dots once,
// when the first frame is asked for.
class RasterFrames {
  public:
    explicit RasterFrames(Image image) : _image(std::move(image)) {}

    // The next row's frame, top row first; absent after the last row.
    std::optional<NiimbotPacket> next();

  private:
    Image _image;
    std::optional<DotRaster> _dots;
    int _row = 0;
};

}  // namespace inkless
