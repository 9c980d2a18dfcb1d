// The label sizes and dot rules of a model's printers, from the library's model table: what the
// driver offers, and what the raster and image jobs hold their pages to.
#pragma once

#include <string>
#include <vector>

#include "inkless/inkless.hpp"

namespace inkless::app {

// The margin every label size states, in hundredths of a millimetre: labels print edge to edge,
// but zero-margin sizes get names CUPS does not find (see the driver).
inline constexpr int kMargin = 1;

// The label sizes a model's printers offer (PWG names): the common ones for its printhead,
// then the custom range, from the model table.
std::vector<std::string> media_of(const Model& model);

// Dots at `dpi` in a length given in hundredths of a millimetre, rounded down.
int dots_of(int hundredths_of_mm, int dpi);

// The longest label the model's printers take, in dots: the custom range's end. Longer pages
// are refused.
int longest_label_dots(const Model& model);

// The widest roll the model's printers take, in dots. Wider pages are refused (narrower ones
// wider than the printhead print their middle: the library holds every print to the printhead).
int widest_label_dots(const Model& model);

}  // namespace inkless::app
