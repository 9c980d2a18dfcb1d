// The codes a label can carry: how each is named, drawn by zint and read back by ZXing.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "inkless/inkless.hpp"

namespace inkless::label {

// How the text read back is compared with the data given.
enum class Comparison {
    exact,           // the same bytes
    digits,          // the digits alone, against those drawn (check digits added by the encoder)
    gs1,             // element strings without brackets and separators
    without_guards,  // the same, or the same without its first and last character (Codabar)
};

struct CodeKind {
    Symbology face;
    int zint_symbology;
    int zxing_format;  // a ZXing::BarcodeFormat
    bool linear;       // bars across the whole height; 2D codes keep square modules
    Comparison comparison;
    int min_digits = 0;  // for codes of digits alone: the lengths they take
    int max_digits = 0;
    bool takes_eci = false;  // may carry text other than ASCII, marked as UTF-8
};

std::span<const CodeKind> code_kinds();

// The kind called `name` (lower case); LabelError naming the known ones when there is none.
const CodeKind& find_code_kind(std::string_view name);

}  // namespace inkless::label
