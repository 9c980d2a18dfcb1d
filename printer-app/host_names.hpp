// The names a server is reached by besides its machine's own: what its Host: check takes.
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <vector>

namespace inkless::app {

// The server-hostname and every server-alias the command line's -o options name, in their order,
// each once. PAPPL's main loop keeps only the last value of an option named twice, so the
// repeated server-alias is read from the command line itself.
std::vector<std::string> host_names_of(int argc, const char* const argv[]);

// Has `system` take each of `names` in a request's Host: header.
void add_host_names(pappl_system_t* system, const std::vector<std::string>& names);

}  // namespace inkless::app
