// The help as inkless's programs print it, the same whichever CLI11 formats it (2.3 and 2.4
// lay out defaults and footers differently): the description, the usage line, each option with
// its value, default and help text, then the footer.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace inkless::cli {

class HelpFormatter : public CLI::Formatter {
  public:
    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override;
};

}  // namespace inkless::cli
