/*
 * Draws codes through zint as gray pixels and measures them for the arrangement of a label. A
 * caller asks code_shape first: it refuses empty data and wrong digit counts, then gives the size
 * in modules from which a module's dots are chosen; text_height and draw_code_at do not repeat
 * those checks. All three get their symbol from one encoder, which turns zint's errors into
 * LabelError, so figures and drawing follow the same settings.
 */
#include "label/code.hpp"

#include <zint.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace inkless::label {

namespace {

struct SymbolDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

constexpr int kEciUtf8 = 26;

bool ascii(const std::string& data) {
    return std::all_of(data.begin(), data.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string quoted(const std::string& data) {
    std::string shown;
    for (char c : data) {
        if (shown.size() >= 40) {
            shown += "...";
            break;
        }
        // The cast keeps bytes from 0x80 up, as in UTF-8 letters, from counting as negative and
        // turning into spaces where char is signed.
        shown += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
    return "\"" + shown + "\"";
}

namespace {

// An error of 0 comes from check_digits, before zint has seen the data, and ends in what the code
// takes.
[[noreturn]] void cannot_hold(const CodeKind& kind, const std::string& data, int error) {
    std::string message =
        std::string("the ") + std::string(kind.face.shown) + " cannot hold " + quoted(data) + ": ";
    if (error == ZINT_ERROR_INVALID_CHECK) {
        message += "its check digit is wrong";
    } else {
        message += "it takes " + std::string(kind.face.takes);
    }
    throw LabelError(message);
}

// Codes of digits alone are checked here, so that each says what it takes in the same words.
void check_digits(const CodeKind& kind, const std::string& data) {
    if (kind.max_digits == 0) return;
    const bool digits = std::all_of(data.begin(), data.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
    const auto n = static_cast<int>(data.size());
    if (!digits || n < kind.min_digits || n > kind.max_digits) cannot_hold(kind, data, 0);
    if (kind.face.name == "upce" && data[0] != '0' && data[0] != '1') cannot_hold(kind, data, 0);
}

// Encodes and draws at `module` dots a module (zint's raster draws two pixels a module at
// scale 1), bars `bar_height` dots high for a barcode.
Symbol encode(const CodeKind& kind, const std::string& data, int module, int bar_height,
              bool show_data = false) {
    Symbol symbol(ZBarcode_Create());
    if (!symbol) throw std::bad_alloc();
    symbol->symbology = kind.zint_symbology;
    symbol->input_mode = kind.comparison == Comparison::gs1 ? GS1_MODE : UNICODE_MODE;
    // ASCII data read the same without an ECI, so only other data carry the UTF-8 mark.
    if (kind.takes_eci && !ascii(data)) symbol->eci = kEciUtf8;
    symbol->show_hrt = kind.linear && (show_data || shows_digits(kind)) ? 1 : 0;
    symbol->output_options = BARCODE_QUIET_ZONES;
    symbol->scale = 0.5f * static_cast<float>(module);
    // Zint counts the height in modules: 90 dots at 3 dots a module are 30.
    if (kind.linear) symbol->height = static_cast<float>(bar_height) / static_cast<float>(module);
    const int rc = ZBarcode_Encode_and_Buffer(symbol.get(),
                                              reinterpret_cast<const unsigned char*>(data.data()),
                                              static_cast<int>(data.size()), 0);
    if (rc >= ZINT_ERROR) cannot_hold(kind, data, rc);
    return symbol;
}

// The bitmap holds three bytes a pixel in the same row order as area.pixels, without padding, so
// one pass fills it.
GrayArea gray_of(const zint_symbol& symbol) {
    GrayArea area(symbol.bitmap_width, symbol.bitmap_height);
    const unsigned char* rgb = symbol.bitmap;
    for (auto& pixel : area.pixels) {
        pixel = rgb[0] < 128 ? 0 : 255;  // zint draws black on white
        rgb += 3;
    }
    return area;
}

}  // namespace

// Drawn at one dot a module, the bitmap's pixels are the modules themselves.
CodeShape code_shape(const CodeKind& kind, const std::string& data) {
    if (data.empty()) throw LabelError("the " + std::string(kind.face.shown) + " has no data");
    check_digits(kind, data);
    const Symbol at_one = encode(kind, data, 1, 1);
    return {at_one->bitmap_width, kind.linear ? 0 : at_one->bitmap_height};
}

int text_height(const CodeKind& kind, const std::string& data, int module, bool show_data) {
    if (!kind.linear || !(show_data || shows_digits(kind))) return 0;
    constexpr int kBars = 100;
    const Symbol symbol = encode(kind, data, module, kBars, show_data);
    // What the bitmap has beyond the bars asked for: a height of 118 dots leaves 18.
    return std::max(0, symbol->bitmap_height - kBars);
}

bool shows_digits(const CodeKind& kind) {
    const std::string_view name = kind.face.name;
    return name == "ean13" || name == "ean8" || name == "upca" || name == "upce";
}

GrayArea draw_code_at(const CodeKind& kind, const std::string& data, int module, int height,
                      bool show_data) {
    Symbol symbol = encode(kind, data, module, height, show_data);
    // Some barcodes draw their guard bars below the others, and the text under the bars takes
    // its own height: the whole keeps to the room.
    if (kind.linear && symbol->bitmap_height > height) {
        // What the first drawing had over the height comes off the bars: for 80 dots drawn as 98,
        // the bars are asked for at 62.
        symbol =
            encode(kind, data, module, std::max(1, 2 * height - symbol->bitmap_height), show_data);
    }
    GrayArea code = gray_of(*symbol);
    // Bars are not asked for below one dot, so the whole may still be too tall; its bottom is then
    // cut off.
    if (kind.linear && code.height > height) {
        GrayArea cut(code.width, height);
        cut.paste(code, 0, 0);
        return cut;
    }
    return code;
}

}  // namespace inkless::label
