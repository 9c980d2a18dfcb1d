// Drawing lines of text with Pango and Cairo, without grey edges, for a 1-bit printhead.
#pragma once

#include "inkless/inkless.hpp"
#include "label/area.hpp"

namespace inkless::label {

// The text's inked area alone (no blank border), at its given size or at the largest that fits
// in `width` x `height` dots. LabelError when its font is unknown, when it has nothing to draw,
// or when it fits only below a readable size; `label` names the label in that message.
GrayArea draw_text(const LabelText& text, int width, int height, int dpi, const std::string& label);

}  // namespace inkless::label
