// Drawing lines of text with Pango and Cairo, without grey edges, for a 1-bit printhead.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "inkless/inkless.hpp"
#include "label/area.hpp"

namespace inkless::label {

// The size a text takes in a room: its letter size (0: it does not fit at a readable size),
// and whether its line is wrapped there (and words broken, where no readable size keeps them).
struct TextFit {
    int dots = 0;
    bool wrapped = false;
    bool broken_words = false;
    int slack = 0;  // dots its lines may pass the width before they break
};

// A label's lines of text, checked and typeset once, then sized for each room an arrangement
// offers. A text of one line is wrapped at word boundaries where that makes it larger; lines
// given are kept as given.
class TextSetter {
  public:
    // LabelError when its font is unknown, it has nothing to draw or its own size is too small.
    TextSetter(const LabelText& text, int dpi);
    ~TextSetter();
    TextSetter(const TextSetter&) = delete;
    TextSetter& operator=(const TextSetter&) = delete;

    // The size the text takes in `width` x `height`: its own size when it has one and fits,
    // else the largest that fits.
    TextFit size_in(int width, int height);
    // How many of the text's characters, from its start, fit in `width` x `height` at the least
    // readable size; and how many it has.
    long characters_fitting(int width, int height);
    long characters() const;
    // The inked width and height as `fit` sets it in a room `width` wide.
    std::pair<int, int> extent(const TextFit& fit, int width);
    // The inked pixels as `fit` sets it in a room `width` wide, cut to what was inked.
    GrayArea draw(const TextFit& fit, int width);
    // Whether the text has a size of its own.
    bool fixed_size() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace inkless::label
