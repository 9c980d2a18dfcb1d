// The command entry: the option table, and exit statuses 0 (printed, or help), 1 (an error after
// parsing) and 2 (the command line refused).
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/print_cmd.hpp"
#include "inkless/inkless.hpp"

namespace {

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

// A path the user may read; a directory passes here and is refused when the image is loaded.
const CLI::Validator kReadablePath(
    [](std::string& path) -> std::string {
        if (::access(path.c_str(), F_OK) != 0) return "Path does not exist: " + path;
        if (::access(path.c_str(), R_OK) != 0) return "Path is not readable: " + path;
        return {};
    },
    "PATH(readable)");

std::vector<std::string> model_names() {
    std::vector<std::string> names;
    for (const auto& m : inkless::models()) names.emplace_back(m.name);
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app;
    app.name("inkless");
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
        ->capture_default_str();
    app.add_option("-r,--rotate", rotate, "Image rotation (clockwise)")
        ->check(CLI::IsMember({"0", "90", "180", "270"}))
        ->capture_default_str();
    app.add_option("-i,--image", image, "Image path")->required()->check(kReadablePath);
    app.add_flag("-v,--verbose", verbose, "Enable verbose logging")->disable_flag_override();

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::CallForVersion&) {
        std::cout << INKLESS_VERSION_STRING << "\n";
        return 0;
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
