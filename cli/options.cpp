/*
 * Supplies the validators, the link options and the guarded parse on which the commands build
 * their option tables. A validator accepts a value by returning an empty string and refuses it by
 * returning a message, which CLI11 raises as an error. parse_command_line turns such errors into
 * usage lines and an exit status, so a command adds its options first, calls it last and goes on
 * only when the result is absent.
 */
#include "cli/options.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>
#include <string_view>
#include <vector>

#include "inkless/inkless.hpp"

namespace inkless::cli {

const CLI::Validator kReadablePath(
    [](std::string& path) -> std::string {
        if (::access(path.c_str(), F_OK) != 0) {
            // ENOTDIR means the path runs through something that is no directory, such as
            // "a.png/b", and counts as missing. Other causes, such as a parent directory that may
            // not be searched, are named by strerror.
            if (errno == ENOENT || errno == ENOTDIR) return "Path does not exist: " + path;
            return "Path cannot be reached: " + path + ": " + std::strerror(errno);
        }
        if (::access(path.c_str(), R_OK) != 0) return "Path is not readable: " + path;
        return {};
    },
    "PATH(readable)");

const CLI::Validator kDecimal(
    [](std::string& text) -> std::string {
        // all_of holds for an empty range, so empty text needs its own test. Signs are refused as
        // well.
        const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        });
        return digits ? std::string() : "Value " + text + " is not a decimal number";
    },
    "DECIMAL");

CLI::Validator whole_number_in(int low, int high) {
    const std::string range = std::to_string(low) + " to " + std::to_string(high);
    return CLI::Validator(
        [low, high, range](std::string& text) -> std::string {
            // A number in any of the bases a C++ literal takes: kDecimal, checked after, says
            // that only decimal is taken.
            std::string_view digits = text;
            int base = 10;
            // "0b11" is read as 11 in base 2, giving 3, while "010" has no known prefix and stays
            // decimal 10. A bare "0x" is too short for a prefix and fails at the x.
            if (digits.size() > 2 && digits[0] == '0') {
                const char prefix = static_cast<char>(std::tolower(digits[1]));
                base = prefix == 'x' ? 16 : prefix == 'b' ? 2 : prefix == 'o' ? 8 : 10;
                if (base != 10) digits.remove_prefix(2);
            }
            int value = 0;
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
            // from_chars stops at the first character it cannot use, so "5x" yields 5 with `end`
            // short of the text and is refused; a number too large for int sets `error`.
            if (error == std::errc() && end == digits.data() + digits.size() && value >= low &&
                value <= high) {
                return {};
            }
            return "Value " + text + " not in range " + range;
        },
        "INT in [" + std::to_string(low) + " - " + std::to_string(high) + "]");
}

namespace {
std::vector<std::string> model_names() {
    std::vector<std::string> names;
    for (const auto& m : models()) names.emplace_back(m.name);
    return names;
}
}  // namespace

void add_link_options(CLI::App& app, LinkOptions& options) {
    // A transform, not a check: it replaces "B21" as typed with the listed "b21", the form
    // find_model is later given.
    app.add_option("-m,--model", options.model, "Niimbot printer model")
        ->transform(CLI::IsMember(model_names(), CLI::ignore_case))
        ->capture_default_str();
    app.add_option("-c,--conn", options.conn, "Connection type")
        ->check(CLI::IsMember({"usb", "bluetooth"}))
        ->capture_default_str();
    app.add_option("-a,--addr", options.addr, "Bluetooth MAC address OR serial device path");
    app.add_option("-d,--density", options.density, "Print density")
        ->check(whole_number_in(1, 5))
        ->check(kDecimal)
        ->capture_default_str();
}

void add_verbose_flag(CLI::App& app, LinkOptions& options) {
    app.add_flag("-v,--verbose", options.verbose, "Enable verbose logging")
        ->disable_flag_override();
}

namespace {
// A flag takes no value: "--verbose=true" is refused like "--verbose=false".
void refuse_flag_values(int argc, char** argv) {
    // CLI11's disable_flag_override still admits "=true", the flag's own value, hence this look at
    // the raw arguments before the parse.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with("--verbose=")) {
            throw CLI::ValidationError("--verbose", "the flag takes no value");
        }
    }
}

// 0 when `out` took what was written to it; else says so as `program` and gives 1.
int written(std::ostream& out, const std::string& program) {
    // Output may sit in the buffer until now, so a full disk or a closed pipe shows in the
    // stream's state only after the flush.
    out.flush();
    if (out) return 0;
    std::cerr << program << ": could not write to standard output\n";
    return kExitError;
}
}  // namespace

std::optional<int> parse_command_line(CLI::App& app, int argc, char** argv,
                                      const std::function<void()>& check) {
    const std::string& program = app.get_name();
    // CLI11 derives its help and version signals from ParseError, so their handlers must come
    // first.
    try {
        refuse_flag_values(argc, argv);
        app.parse(argc, argv);
        if (check) check();
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return written(std::cout, program);
    } catch (const CLI::CallForVersion&) {
        std::cout << INKLESS_VERSION_STRING << "\n";
        return written(std::cout, program);
    } catch (const CLI::ParseError& e) {
        std::cerr << "Usage: " << program << " [OPTIONS]\nTry '" << program
                  << " --help' for more information.\n"
                  << "Error: " << e.what() << "\n";
        return kExitUsage;
    }
    return std::nullopt;
}

}  // namespace inkless::cli
