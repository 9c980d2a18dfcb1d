// The command entry: the option table, and exit statuses 0 (printed, or help), 1 (an error after
// parsing) and 2 (the command line refused).
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <string_view>

#include "cli/print_cmd.hpp"
#include "inkless/inkless.hpp"

namespace {

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

// A path the user may read; a directory passes here and is refused when the image is loaded.
const CLI::Validator kReadablePath(
    [](std::string& path) -> std::string {
        if (::access(path.c_str(), F_OK) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) return "Path does not exist: " + path;
            return "Path cannot be reached: " + path + ": " + std::strerror(errno);
        }
        if (::access(path.c_str(), R_OK) != 0) return "Path is not readable: " + path;
        return {};
    },
    "PATH(readable)");

// Digits only: the number parser would also take "0x4" or "0b11".
const CLI::Validator kDecimal(
    [](std::string& text) -> std::string {
        const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        });
        return digits ? std::string() : "Value " + text + " is not a decimal number";
    },
    "DECIMAL");

// A flag takes no value: "--verbose=true" is refused like "--verbose=false".
void refuse_flag_values(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with("--verbose=")) {
            throw CLI::ValidationError("--verbose", "the flag takes no value");
        }
    }
}

// The help and the version end with status 0 only when they were written out.
int written(std::ostream& out) {
    out.flush();
    if (out) return 0;
    std::cerr << "inkless: could not write to standard output\n";
    return kExitError;
}

std::vector<std::string> model_names() {
    std::vector<std::string> names;
    for (const auto& m : inkless::models()) names.emplace_back(m.name);
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    // A reader of the log that goes away (`inkless -v ... | head`) must not stop a print midway.
    std::signal(SIGPIPE, SIG_IGN);

    CLI::App app;
    app.name("inkless");
    // As with most commands, an option given twice takes its last value (aliases and scripts
    // override earlier options).
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.set_version_flag("--version", INKLESS_VERSION_STRING, "Print the version and exit");

    std::string model = "b21";
    std::string conn = "usb";
    std::optional<std::string> addr;
    int density = 5;
    std::string rotate = "0";
    std::string image;
    bool verbose = false;

    app.add_option("-m,--model", model, "Niimbot printer model")
        ->transform(CLI::IsMember(model_names(), CLI::ignore_case))
        ->capture_default_str();
    app.add_option("-c,--conn", conn, "Connection type")
        ->check(CLI::IsMember({"usb", "bluetooth"}))
        ->capture_default_str();
    app.add_option("-a,--addr", addr, "Bluetooth MAC address OR serial device path");
    app.add_option("-d,--density", density, "Print density")
        ->check(CLI::Range(1, 5))
        ->check(kDecimal)
        ->capture_default_str();
    app.add_option("-r,--rotate", rotate, "Image rotation (clockwise)")
        ->check(CLI::IsMember({"0", "90", "180", "270"}))
        ->capture_default_str();
    app.add_option("-i,--image", image, "Image path")->required()->check(kReadablePath);
    app.add_flag("-v,--verbose", verbose, "Enable verbose logging")->disable_flag_override();

    try {
        refuse_flag_values(argc, argv);
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return written(std::cout);
    } catch (const CLI::CallForVersion&) {
        std::cout << INKLESS_VERSION_STRING << "\n";
        return written(std::cout);
    } catch (const CLI::ParseError& e) {
        std::cerr << "Usage: inkless [OPTIONS]\nTry 'inkless --help' for more information.\n"
                  << "Error: " << e.what() << "\n";
        return kExitUsage;
    }

    try {
        inkless::cli::print_cmd(model, conn, addr, density, rotate, image, verbose);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return kExitError;
    }
    return 0;
}
