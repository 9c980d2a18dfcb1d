// The command entry: the option table, and exit statuses 0 (printed, or help), 1 (an error after
// parsing) and 2 (the command line refused).
#include <CLI/CLI.hpp>
#include <csignal>
#include <iostream>

#include "cli/options.hpp"
#include "cli/print_cmd.hpp"
#include "inkless/inkless.hpp"

int main(int argc, char** argv) {
    using namespace inkless::cli;
    // A reader of the log that goes away (`inkless -v ... | head`) must not stop a print midway.
    std::signal(SIGPIPE, SIG_IGN);

    CLI::App app;
    app.name("inkless");
    app.formatter(std::make_shared<HelpFormatter>());
    // As with most commands, an option given twice takes its last value (aliases and scripts
    // override earlier options).
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.set_version_flag("--version", INKLESS_VERSION_STRING, "Print the version and exit");

    LinkOptions link;
    std::string rotate = "0";
    std::string image;

    add_link_options(app, link);
    app.add_option("-r,--rotate", rotate, "Image rotation (clockwise)")
        ->check(CLI::IsMember({"0", "90", "180", "270"}))
        ->capture_default_str();
    app.add_option("-i,--image", image, "Image path")->required()->check(kReadablePath);
    add_verbose_flag(app, link);

    if (const auto status = parse_command_line(app, argc, argv)) return *status;

    try {
        print_cmd(link.model, link.conn, link.addr, link.density, rotate, image, link.verbose);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return kExitError;
    }
    return 0;
}
