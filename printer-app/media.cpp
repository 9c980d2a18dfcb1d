#include "printer-app/media.hpp"

namespace inkless::app {

namespace {

// "40x30", as PWG media names give a size.
std::string dimensions(LabelSize size) {
    return std::to_string(size.width_mm) + "x" + std::to_string(size.length_mm);
}

}  // namespace

std::vector<std::string> media_of(const Model& model) {
    std::vector<std::string> names;
    for (const LabelSize& size : model.label_sizes) {
        names.push_back("om_" + dimensions(size) + "_" + dimensions(size) + "mm");
    }
    names.push_back("custom_min_" + dimensions({10, 10}) + "mm");
    names.push_back("custom_max_" + dimensions(model.largest_label) + "mm");
    return names;
}

int dots_of(int hundredths_of_mm, int dpi) {
    return static_cast<int>(static_cast<long long>(hundredths_of_mm) * dpi / 2540);
}

int longest_label_dots(const Model& model) {
    return dots_of(model.largest_label.length_mm * 100, model.dpi);
}

int widest_label_dots(const Model& model) {
    // Rounded up: a client's page of the whole roll comes to a dot more or less.
    return (model.largest_label.width_mm * model.dpi * 10 + 253) / 254;
}

}  // namespace inkless::app
