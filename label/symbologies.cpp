/*
 * Keeps one constant table of code kinds, tying each name to the zint number that draws it, the
 * ZXing format that reads it back and the rule that compares the two texts. Neither number alone
 * identifies a row: EAN-13 and EAN-8 share a zint number and differ by their digit counts, and
 * GS1-128 is read back as Code 128. Digit counts left at 0 mean that the length is not checked.
 * Lookups hand out references into the table, while the public listing copies the descriptive part
 * of the rows, in table order.
 */
#include "label/symbologies.hpp"

#include <ZXing/BarcodeFormat.h>
#include <zint.h>

#include <algorithm>
#include <array>

namespace inkless::label {

namespace {

using ZXing::BarcodeFormat;
// An int keeps ZXing's headers out of symbologies.hpp; read_codes casts it back to a
// BarcodeFormat.
constexpr int fmt(BarcodeFormat f) { return static_cast<int>(f); }

// In name order, as code_symbologies() lists them.
const std::array<CodeKind, 15> kKinds{{
    {{"aztec", "Aztec code", "text of up to about 3,000 characters"},
     BARCODE_AZTEC,
     fmt(BarcodeFormat::Aztec),
     false,
     Comparison::exact,
     0,
     0,
     true},
    {{"codabar", "Codabar barcode",
      "digits and - $ : / . + between a start and a stop letter A to D (A40156B)"},
     BARCODE_CODABAR,
     fmt(BarcodeFormat::Codabar),
     true,
     Comparison::without_guards},
    {{"code128", "Code 128 barcode", "letters, digits, spaces and symbols (ASCII)"},
     BARCODE_CODE128,
     fmt(BarcodeFormat::Code128),
     true,
     Comparison::exact},
    {{"code39", "Code 39 barcode", "capital letters, digits, spaces and - . $ / + %"},
     BARCODE_CODE39,
     fmt(BarcodeFormat::Code39),
     true,
     Comparison::exact},
    {{"code93", "Code 93 barcode", "letters, digits, spaces and symbols (ASCII)"},
     BARCODE_CODE93,
     fmt(BarcodeFormat::Code93),
     true,
     Comparison::exact},
    {{"datamatrix", "Data Matrix code", "text of up to about 2,000 characters"},
     BARCODE_DATAMATRIX,
     fmt(BarcodeFormat::DataMatrix),
     false,
     Comparison::exact,
     0,
     0,
     true},
    {{"ean13", "EAN-13 barcode", "12 digits, or 13 with the check digit"},
     BARCODE_EANX,
     fmt(BarcodeFormat::EAN13),
     true,
     Comparison::digits,
     12,
     13},
    {{"ean8", "EAN-8 barcode", "7 digits, or 8 with the check digit"},
     BARCODE_EANX,
     fmt(BarcodeFormat::EAN8),
     true,
     Comparison::digits,
     7,
     8},
    {{"gs1-128", "GS1-128 barcode",
      "GS1 element strings, each application identifier in brackets ([01]09501101530003)"},
     BARCODE_GS1_128,
     fmt(BarcodeFormat::Code128),
     true,
     Comparison::gs1},
    {{"itf14", "ITF-14 barcode", "13 digits, or 14 with the check digit"},
     BARCODE_ITF14,
     fmt(BarcodeFormat::ITF),
     true,
     Comparison::digits,
     13,
     14},
    {{"microqr", "Micro QR code", "up to 35 digits, or 21 letters and digits"},
     BARCODE_MICROQR,
     fmt(BarcodeFormat::MicroQRCode),
     false,
     Comparison::exact},
    {{"pdf417", "PDF417 code", "text of up to about 1,800 characters"},
     BARCODE_PDF417,
     fmt(BarcodeFormat::PDF417),
     false,
     Comparison::exact,
     0,
     0,
     true},
    {{"qr", "QR code", "text of up to about 2,900 characters"},
     BARCODE_QRCODE,
     fmt(BarcodeFormat::QRCode),
     false,
     Comparison::exact,
     0,
     0,
     true},
    {{"upca", "UPC-A barcode", "11 digits, or 12 with the check digit"},
     BARCODE_UPCA,
     fmt(BarcodeFormat::UPCA),
     true,
     Comparison::digits,
     11,
     12},
    {{"upce", "UPC-E barcode", "7 digits starting with 0 or 1, or 8 with the check digit"},
     BARCODE_UPCE,
     fmt(BarcodeFormat::UPCE),
     true,
     Comparison::digits,
     7,
     8},
}};

}  // namespace

std::span<const CodeKind> code_kinds() { return kKinds; }

// Names match byte for byte, so "QR" does not find "qr". The reference points into the static
// table, which lets render_label keep its address while it lays out and checks the label.
const CodeKind& find_code_kind(std::string_view name) {
    for (const auto& kind : kKinds) {
        if (kind.face.name == name) return kind;
    }
    std::string known;
    for (const auto& kind : kKinds) {
        // The separator goes before each name but the first, giving "aztec, codabar, code128" and
        // so on.
        known += known.empty() ? "" : ", ";
        known += kind.face.name;
    }
    throw LabelError("unknown code \"" + std::string(name) + "\": the codes are " + known);
}

}  // namespace inkless::label

namespace inkless {

std::span<const Symbology> code_symbologies() {
    // Built on the first call, once even when threads race for it, and kept afterwards: the span
    // returned below needs an array that outlives the call.
    static const auto faces = [] {
        std::array<Symbology, label::kKinds.size()> all{};
        std::transform(label::kKinds.begin(), label::kKinds.end(), all.begin(),
                       [](const label::CodeKind& k) { return k.face; });
        return all;
    }();
    return faces;
}

}  // namespace inkless
