// The codes ZXing reads in a test's 1-bit (or gray) label, for the tests that read codes back.
#pragma once

#include <string>
#include <vector>

#include "label/zxing.hpp"
#include "tests/support/images.hpp"

namespace inkless::testing {

// The text of every code ZXing finds in the pixels, trying hard.
inline std::vector<std::string> read_codes(const Pixels& p) {
    const ZXing::ImageView view(p.bytes.data(), p.width, p.height, ZXing::ImageFormat::Lum);
    label::ZXingOptions hints;
    hints.setTryHarder(true);
    std::vector<std::string> texts;
    for (const auto& r : ZXing::ReadBarcodes(view, hints)) {
        if (r.isValid()) texts.push_back(r.text());
    }
    return texts;
}

}  // namespace inkless::testing
