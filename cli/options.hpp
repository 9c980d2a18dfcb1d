// The option parsing the commands share: the link options with their checks, and the help
// written out.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "cli/help.hpp"

namespace inkless::cli {

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

// A path the user may read; a directory passes here and is refused when the file is loaded.
extern const CLI::Validator kReadablePath;
// Digits only: the number parser would also take "0x4" or "0b11".
extern const CLI::Validator kDecimal;

// A whole number from `low` to `high`: "Value 6 not in range 1 to 5" otherwise.
CLI::Validator whole_number_in(int low, int high);

struct LinkOptions {
    std::string model = "b21";
    std::string conn = "usb";
    std::optional<std::string> addr;
    int density = 5;
    bool verbose = false;
};

// -m/--model, -c/--conn, -a/--addr and -d/--density, in that order.
void add_link_options(CLI::App& app, LinkOptions& options);

// -v/--verbose, a flag that takes no value.
void add_verbose_flag(CLI::App& app, LinkOptions& options);

// Parses the command line, then runs `check` (which may raise CLI::ParseError too). Absent when
// the command is to run; else the exit status: 0 after the help or the version was written (1
// when it could not be), 2 when the command line was refused, with the usage lines.
std::optional<int> parse_command_line(CLI::App& app, int argc, char** argv,
                                      const std::function<void()>& check = {});

}  // namespace inkless::cli
