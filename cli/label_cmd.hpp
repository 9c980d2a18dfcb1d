// The label command: labels made from the options or a template (one, or one per CSV row, their
// {name} placeholders filled from the row and --set), every one checked
// before anything is printed, then made again one at a time and printed in order on one link
// or written as PNG files.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.hpp"
#include "inkless/inkless.hpp"

namespace inkless::cli {

struct LabelOptions {
    LinkOptions link;                   // its density is what the parser read into
    std::optional<int> density;         // the density asked for; absent: the model's highest
    LabelRequest request;               // the label's fields, in command-line order
    std::optional<std::string> output;  // a PNG file to write instead of printing
    std::optional<std::string> csv;
    bool keep_going = false;  // print a batch's good rows and name the bad ones at the end
    // A template file for the label instead of the request's elements; `settings` are the
    // label's fields given on the command line, over the template's own.
    std::optional<std::string> template_file;
    std::vector<std::pair<std::string, std::string>> settings;
    // --set NAME=VALUE in order (the last for a name counts); over a CSV row's column NAME.
    std::vector<std::pair<std::string, std::string>> values;
};

// Raises the error of whatever step fails; returns once every label printed (or was written).
void label_cmd(const LabelOptions& options);

}  // namespace inkless::cli
