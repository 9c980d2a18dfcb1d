// A label template kept as a file (the endpoint's JSON format with {name} placeholders), and the
// picture it may hold, for inkless-label --template.
#pragma once

#include <string>

#include "inkless/inkless.hpp"

namespace inkless::cli {

// The template in the file at `path`; UsageError naming the file and what is wrong with it.
LabelTemplate read_template_file(const std::string& path);

// A template's picture, from the file's bytes it holds; UsageError naming the template when
// they are no picture.
Image template_picture(const std::string& bytes, const std::string& path);

}  // namespace inkless::cli
