/*
 * Builds the help text by hand in two columns, taking everything from the app and ignoring the
 * name and mode it is passed.
 */
#include "cli/help.hpp"

#include <sstream>

namespace inkless::cli {

std::string HelpFormatter::make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const {
    constexpr std::size_t kColumn = 30;
    std::ostringstream out;
    if (!app->get_description().empty()) out << app->get_description() << "\n";
    out << "Usage: " << app->get_name() << " [OPTIONS]\n\nOptions:\n";
    for (const CLI::Option* option : app->get_options()) {
        std::string left = "  " + option->get_name(false, true);
        // CLI11 gives a flag a type size of 0; it takes no value, so it shows only its names.
        if (option->get_type_size() != 0) {
            if (!option->get_type_name().empty()) left += " " + option->get_type_name();
            if (!option->get_default_str().empty()) left += "=" + option->get_default_str();
            if (option->get_expected_max() > 1) left += " ...";
            if (option->get_required()) left += " REQUIRED";
        }
        out << left;
        // Help texts start at column 30: a left part of 28 characters gets two spaces, while one
        // of 30 or more sends its text to the next line.
        if (left.size() >= kColumn) {
            out << "\n" << std::string(kColumn, ' ');
        } else {
            out << std::string(kColumn - left.size(), ' ');
        }
        out << option->get_description() << "\n";
    }
    out << "\n";
    if (!app->get_footer().empty()) out << app->get_footer() << "\n";
    return out.str();
}

}  // namespace inkless::cli
