// The printer models: the widest image each prints and its highest density.
#include <algorithm>
#include <array>
#include <cctype>

#include "inkless/inkless.hpp"

namespace inkless {

namespace {
constexpr std::array<Model, 5> kModels{{
    {"b1", "B1", 384, 5},
    {"b18", "B18", 384, 3},
    {"b21", "B21", 384, 5},
    {"d11", "D11", 96, 3},
    {"d110", "D110", 96, 3},
}};

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}
}  // namespace

std::span<const Model> models() { return kModels; }

std::optional<Model> find_model(std::string_view name) {
    for (const auto& m : kModels) {
        if (same_ignoring_case(m.name, name)) return m;
    }
    return std::nullopt;
}

}  // namespace inkless
