// Drawing lines of text with Pango and Cairo, without grey edges, for a 1-bit printhead.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "inkless/inkless.hpp"
#include "label/area.hpp"

namespace inkless::label {

// A's lines of text, checked and typeset once, then sized for each room an arrangement offers.
class TextSetter {
  public:
    // LabelError when its font is unknown or it has nothing to draw.
    TextSetter(const LabelText& text, int dpi);
    ~TextSetter();
    TextSetter(const TextSetter&) = delete;
    TextSetter& operator=(const TextSetter&) = delete;

    // The letter size (dots) the text takes in `width` x `height`: its own size when it has one
    // and fits, else the largest that fits; 0 when it fits only below a readable size.
    int size_in(int width, int height);
    // The inked width and height at `dots` a letter.
    std::pair<int, int> extent(int dots);
    // The inked pixels at `dots` a letter, cut to what was inked.
    GrayArea draw(int dots);
    // Whether the text has a size of its own.
    bool fixed_size() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

// The text's inked area alone (no blank border), at its given size or at the largest that fits
// in `width` x `height` dots. LabelError when its font is unknown, when it has nothing to draw,
// or when it fits only below a readable size; `label` names the label in that message.
GrayArea draw_text(const LabelText& text, int width, int height, int dpi, const std::string& label);

}  // namespace inkless::label
