// Reading codes back from a label's dots with ZXing.
#pragma once

#include <string>
#include <vector>

#include "label/area.hpp"

namespace inkless::label {

// The texts of every code of `zxing_format` (a ZXing::BarcodeFormat) found in `area`.
std::vector<std::string> read_codes(const GrayArea& area, int zxing_format);

}  // namespace inkless::label
