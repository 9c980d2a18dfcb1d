#include "cli/options.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string_view>
#include <vector>

#include "inkless/inkless.hpp"

namespace inkless::cli {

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

const CLI::Validator kDecimal(
    [](std::string& text) -> std::string {
        const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        });
        return digits ? std::string() : "Value " + text + " is not a decimal number";
    },
    "DECIMAL");

namespace {
std::vector<std::string> model_names() {
    std::vector<std::string> names;
    for (const auto& m : models()) names.emplace_back(m.name);
    return names;
}
}  // namespace

void add_link_options(CLI::App& app, LinkOptions& options) {
    app.add_option("-m,--model", options.model, "Niimbot printer model")
        ->transform(CLI::IsMember(model_names(), CLI::ignore_case))
        ->capture_default_str();
    app.add_option("-c,--conn", options.conn, "Connection type")
        ->check(CLI::IsMember({"usb", "bluetooth"}))
        ->capture_default_str();
    app.add_option("-a,--addr", options.addr, "Bluetooth MAC address OR serial device path");
    app.add_option("-d,--density", options.density, "Print density")
        ->check(CLI::Range(1, 5))
        ->check(kDecimal)
        ->capture_default_str();
}

void add_verbose_flag(CLI::App& app, LinkOptions& options) {
    app.add_flag("-v,--verbose", options.verbose, "Enable verbose logging")
        ->disable_flag_override();
}

void refuse_flag_values(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with("--verbose=")) {
            throw CLI::ValidationError("--verbose", "the flag takes no value");
        }
    }
}

int written(std::ostream& out, const std::string& program) {
    out.flush();
    if (out) return 0;
    std::cerr << program << ": could not write to standard output\n";
    return kExitError;
}

}  // namespace inkless::cli
