// Drawing a code with zint: whole dots per module, its quiet zones included.
#pragma once

#include <string>

#include "label/area.hpp"
#include "label/symbologies.hpp"

namespace inkless::label {

// A module of one dot (0.125 mm at 203 dpi) blurs on a thermal print: scanners miss it.
inline constexpr int kMinBarModuleDots = 2;

// The code of `data`, with its quiet zones (0 for bars, 255 for spaces), at the largest whole
// number of dots a module that fits in `width` x `height` dots (or, when `narrowest`, at the fewest
// dots a module that scan: two); a barcode's bars take the whole height. LabelError when the data
// do not suit the code, or when the code does not fit at two dots a module (`room` names the space
// in the message). The data as messages quote it: in quotes, on one line, at most 40 bytes and
// "...".
std::string quoted(const std::string& data);

// A code's size in modules, its quiet zones included (`down` of a 2D code only). LabelError when
// the data do not suit the code.
struct CodeShape {
    int across = 0;
    int down = 0;
};
CodeShape code_shape(const CodeKind& kind, const std::string& data);

// The code at `module` dots a module, a barcode's bars `height` dots high (its guard bars too).
GrayArea draw_code_at(const CodeKind& kind, const std::string& data, int module, int height);

GrayArea draw_code(const CodeKind& kind, const std::string& data, int width, int height,
                   bool narrowest, const std::string& room);

}  // namespace inkless::label
