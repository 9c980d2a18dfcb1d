// The most dots a print carries, read both by the raster side (a row frame holds one row) and by
// the image loader (no image larger than any print is decoded).
#pragma once

namespace inkless::raster {

// The widest row one raster row frame carries, in dots (its data less the row header, in bits).
inline constexpr int kMaxRowDots = 1992;
// The most rows a print has: the row index is two bytes.
inline constexpr int kMaxRows = 0xFFFF;

}  // namespace inkless::raster
