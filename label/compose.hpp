// A label as the engine made it: its dots, and where its texts stand on it (as read), for the
// checks and figures that look at the text alone.
#pragma once

#include <vector>

#include "inkless/inkless.hpp"

namespace inkless::label {

struct TextBox {
    int left = 0, top = 0, width = 0, height = 0;  // as read, in dots
    int dots = 0;                                  // the letter size it was drawn at
};

struct Composed {
    Image image;                 // as render_label gives it
    bool turned = false;         // turned a quarter clockwise to reach the printhead
    std::vector<TextBox> texts;  // in the order of the label's elements
};

Composed compose_label(const Model& model, const Label& label);

}  // namespace inkless::label
