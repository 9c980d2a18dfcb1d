// The printer models the command knows: the widest image each takes and its highest density.
#pragma once

#include <array>
#include <string_view>

namespace inkless::cli {

struct Model {
    std::string_view name;   // as the user gives it, lower case
    std::string_view shown;  // as messages name it
    int max_width_px;
    int max_density;
};

inline constexpr std::array<Model, 5> kModels{{
    {"b1", "B1", 384, 5},
    {"b18", "B18", 384, 3},
    {"b21", "B21", 384, 5},
    {"d11", "D11", 96, 3},
    {"d110", "D110", 96, 3},
}};

inline const Model& find_model(std::string_view name) {
    for (const auto& m : kModels) {
        if (m.name == name) return m;
    }
    return kModels[2];  // unreachable: the parser admits only the names above
}

}  // namespace inkless::cli
