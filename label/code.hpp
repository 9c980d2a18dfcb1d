// Drawing a code with zint: whole dots per module, its quiet zones included.
#pragma once

#include <string>

#include "label/area.hpp"
#include "label/symbologies.hpp"

namespace inkless::label {

// The code of `data`, with its quiet zones (0 for bars, 255 for spaces), at the largest whole
// number of dots a module that fits in `width` x `height` dots (or, when `narrowest`, at the fewest
// dots a module that scan: two); a barcode's bars take the whole height. LabelError when the data
// do not suit the code, or when the code does not fit at two dots a module (`room` names the space
// in the message). The data as messages quote it: in quotes, on one line, at most 40 bytes and
// "...".
std::string quoted(const std::string& data);

GrayArea draw_code(const CodeKind& kind, const std::string& data, int width, int height,
                   bool narrowest, const std::string& room);

}  // namespace inkless::label
