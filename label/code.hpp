// Drawing a code with zint: whole dots per module, its quiet zones included.
#pragma once

#include <string>

#include "label/area.hpp"
#include "label/symbologies.hpp"

namespace inkless::label {

// A module of one dot (0.125 mm at 203 dpi) blurs on a thermal print: scanners miss it.
inline constexpr int kMinBarModuleDots = 2;

// The data as messages quote it: in quotes, on one line, at most 40 bytes and "...".
std::string quoted(const std::string& data);

// A code's size in modules, its quiet zones included (`down` of a 2D code only). LabelError when
// the data do not suit the code.
struct CodeShape {
    int across = 0;
    int down = 0;
};
CodeShape code_shape(const CodeKind& kind, const std::string& data);

// Whether the code carries its digits under its bars, as retail codes do (EAN, UPC).
bool shows_digits(const CodeKind& kind);

// The dots the text under a barcode takes below its bars at `module` dots a module (0: none).
int text_height(const CodeKind& kind, const std::string& data, int module, bool show_data);

// The code at `module` dots a module, a barcode `height` dots high with its guard bars and the
// text under it: its digits where it carries them, its data when `show_data`.
GrayArea draw_code_at(const CodeKind& kind, const std::string& data, int module, int height,
                      bool show_data = false);

}  // namespace inkless::label
