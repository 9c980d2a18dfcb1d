// The label command: labels made from the options (one, or one per CSV row), every one checked
// before anything is printed, then made again one at a time and printed in order on one link
// or written as PNG files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "inkless/inkless.hpp"

namespace inkless::cli {

// One element option, as given: --text, --qr, --barcode or --image, in command-line order.
struct ElementOption {
    enum class Kind { text, qr, barcode, image };
    Kind kind;
    std::string value;
};

struct LabelOptions {
    LinkOptions link;                 // its density is what the parser read into
    std::optional<int> density;       // the density asked for; absent: the model's highest
    std::optional<std::string> size;  // "WxH" in mm, as read
    std::vector<ElementOption> elements;
    std::string font = "Sans";
    bool bold = false;
    std::string align = "center";
    int copies = 1;
    std::optional<std::string> output;  // a PNG file to write instead of printing
    std::optional<std::string> csv;
    bool keep_going = false;  // print a batch's good rows and name the bad ones at the end
};

// Raises the error of whatever step fails; returns once every label printed (or was written).
void label_cmd(const LabelOptions& options);

}  // namespace inkless::cli
