/*
 * Runs ZXing over a gray area for one code format and returns the texts it could decode.
 */
#include "label/read_back.hpp"

#include "label/zxing.hpp"

namespace inkless::label {

std::vector<std::string> read_codes(const GrayArea& area, int zxing_format) {
    const ZXing::ImageView view(area.pixels.data(), area.width, area.height,
                                ZXing::ImageFormat::Lum);
    ZXingOptions hints;
    hints.setFormats(static_cast<ZXing::BarcodeFormat>(zxing_format));
    hints.setTryHarder(true);
    hints.setTryRotate(false);
    std::vector<std::string> texts;
    for (const auto& result : ZXing::ReadBarcodes(view, hints)) {
        // Failed reads are dropped, so an area without a readable code gives an empty list.
        if (result.isValid()) texts.push_back(result.text());
    }
    return texts;
}

}  // namespace inkless::label
