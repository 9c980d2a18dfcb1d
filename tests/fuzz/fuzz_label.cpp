// Labels of fuzzed data: the first byte picks the code (and whether text stands beside it), the
// rest is its data. A label is made, black and white and as wide as the printhead, or refused
// with a LabelError that says why; nothing else.
#include <cstdlib>
#include <string>

#include "image/pixels.hpp"
#include "inkless/inkless.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 512) return 0;
    const auto symbologies = inkless::code_symbologies();
    const auto& kind = symbologies[data[0] % symbologies.size()];
    const bool with_text = data[0] & 0x80;
    const std::string payload(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto model = inkless::find_model(data[0] & 0x40 ? "d11" : "b21").value();
    inkless::Label label = inkless::default_label(model);
    label.elements.emplace_back(inkless::LabelCode{std::string(kind.name), payload});
    if (with_text) {
        inkless::LabelText text;
        text.lines = {payload};
        label.elements.emplace_back(text);
    }
    try {
        const auto image = inkless::render_label(model, label);
        if (image.width() > model.printhead_width) std::abort();
        const auto rows = inkless::eight_bit_pixels(image);
        for (int y = 0; y < rows.height; ++y) {
            for (int x = 0; x < rows.width; ++x) {
                const auto v = rows.row(y)[x];
                if (v != 0 && v != 255) std::abort();
            }
        }
    } catch (const inkless::LabelError& e) {
        if (std::string(e.what()).empty()) std::abort();
    }
    return 0;
}
