// The label command: labels made from the options (one, or one per CSV row), every one checked
// before anything is printed, then printed in order on one link or written as PNG files.
#pragma once

#include <optional>
#include <string>

#include "cli/options.hpp"
#include "inkless/inkless.hpp"

namespace inkless::cli {

struct LabelOptions {
    LinkOptions link;
    LabelRequest request;               // the label's fields, in command-line order
    std::optional<std::string> output;  // a PNG file to write instead of printing
    std::optional<std::string> csv;
};

// Raises the error of whatever step fails; returns once every label printed (or was written).
void label_cmd(const LabelOptions& options);

}  // namespace inkless::cli
