// The file that keeps the server's printers and settings across restarts.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace inkless::app {

// Where a server started without state-file keeps its printers: under the user's config folder
// ($XDG_CONFIG_HOME, else ~/.config), which a reboot leaves alone. A state PAPPL kept in the
// temporary folder before (its own default) moves there once. Empty without a home folder:
// PAPPL's default then stands.
std::string default_state_file();

// Removes the spool's documents of jobs that no longer exist (PAPPL 1.3.1 leaves those of jobs
// lost in a crash): files named as PAPPL names a job's ("p00001j000000002-...").
void clean_spool(pappl_system_t* system, const std::string& spool);

// Loads `file` into `system` (PAPPL ends a job that was printing aborted, and keeps a file it
// reads only in part beside, saying what was lost) and saves the state there from now on.
void keep_state_in(pappl_system_t* system, const std::string& file);

}  // namespace inkless::app
