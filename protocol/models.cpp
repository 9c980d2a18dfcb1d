// The printer models: the widest image each prints, its highest density, its resolution and
// the labels it takes.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "inkless/inkless.hpp"

namespace inkless {

namespace {
// The rolls sold for 48 mm printheads (up to 50 mm wide) and for 12 mm ones (up to 15 mm).
constexpr std::array<LabelSize, 4> kWideRolls{{{40, 30}, {50, 30}, {40, 60}, {50, 80}}};
constexpr std::array<LabelSize, 3> kNarrowRolls{{{12, 40}, {15, 30}, {14, 50}}};
constexpr LabelSize kLargestWide{50, 200};
constexpr LabelSize kLargestNarrow{15, 200};

constexpr std::array<Model, 5> kModels{{
    {"b1", "B1", 384, 5, 203, kWideRolls, kLargestWide},
    {"b18", "B18", 384, 3, 203, kWideRolls, kLargestWide},
    {"b21", "B21", 384, 5, 203, kWideRolls, kLargestWide},
    {"d11", "D11", 96, 3, 203, kNarrowRolls, kLargestNarrow},
    {"d110", "D110", 96, 3, 203, kNarrowRolls, kLargestNarrow},
}};

// Compared as unsigned char because std::tolower is undefined for negative values, which a plain
// char can hold.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}
}  // namespace

std::span<const Model> models() { return kModels; }

// Matches the lower-case name field, not the shown one, in any case: "B21" and "b21" both find the
// B21. The result is a copy.
std::optional<Model> find_model(std::string_view name) {
    for (const auto& m : kModels) {
        if (same_ignoring_case(m.name, name)) return m;
    }
    return std::nullopt;
}

int printed_width(const Model& model, int width) { return std::min(width, model.printhead_width); }

// A density outside 1 to 5 is an error, but one above the model's own limit is lowered: 5 on a B18
// becomes 3, and _lowered keeps the sentence that says so.
PrintSettings::PrintSettings(const Model& model, int density, Wider wider)
    : _density(density), _model(model), _wider(wider) {
    if (density < 1 || density > 5) throw ArgumentError("density must be 1 to 5");
    if (density > model.max_density) {
        _lowered = std::string(model.shown) + " only supports density up to " +
                   std::to_string(model.max_density);
        _density = model.max_density;
    }
}

// Starts from the model's maximum, so nothing is lowered.
PrintSettings::PrintSettings(const Model& model, Wider wider)
    : PrintSettings(model, model.max_density, wider) {}

// Throws only under Wider::refused; otherwise a wider image passes and fitted crops it.
void PrintSettings::check_width(int width) const {
    if (_wider == Wider::refused && printed_width(_model, width) < width) {
        throw ArgumentError("Image width too big for " + std::string(_model.shown));
    }
}

Image PrintSettings::fitted(const Image& image) const {
    check_width(image.width());
    const int kept = printed_width(_model, image.width());
    if (kept == image.width()) return image;
    // Crops evenly from both sides: 400 dots on a 384-dot head start at column 8. With an odd
    // excess the right side loses one more.
    return image.cropped((image.width() - kept) / 2, 0, kept, image.height());
}

}  // namespace inkless
