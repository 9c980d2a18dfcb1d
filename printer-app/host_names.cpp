/*
 * Picks the server's extra host names out of the raw command line, in order and without repeats,
 * and hands them to PAPPL.
 */
#include "printer-app/host_names.hpp"

#include <algorithm>
#include <string_view>

namespace inkless::app {

std::vector<std::string> host_names_of(int argc, const char* const argv[]) {
    std::vector<std::string> names;
    auto add = [&](const char* name) {
        if (name && *name && std::find(names.begin(), names.end(), name) == names.end())
            names.emplace_back(name);
    };
    // The bound leaves every -o looked at a following argument, and the ++i below steps over that
    // argument so it is not taken for an option itself.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) != "-o") continue;
        // One -o may hold several NAME=VALUE pairs, quoted as PAPPL's main loop reads them.
        cups_option_t* options = nullptr;
        const int num_options = cupsParseOptions(argv[++i], 0, &options);
        for (int j = 0; j < num_options; ++j) {
            const std::string_view name = options[j].name;
            // add copies the value into a std::string, which must happen before cupsFreeOptions
            // releases it.
            if (name == "server-hostname" || name == "server-alias") add(options[j].value);
        }
        cupsFreeOptions(num_options, options);
    }
    return names;
}

void add_host_names(pappl_system_t* system, const std::vector<std::string>& names) {
    for (const std::string& name : names) papplSystemAddHostAlias(system, name.c_str());
}

}  // namespace inkless::app
