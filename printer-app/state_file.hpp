// The file that keeps the server's printers and settings across restarts.
#pragma once

#include <pappl/pappl.h>

#include <istream>
#include <string>
#include <vector>

namespace inkless::app {

// Where a server started without state-file keeps its printers: under the user's config folder
// ($XDG_CONFIG_HOME, else ~/.config), which a reboot leaves alone. A state PAPPL kept in the
// temporary folder before (its own default) moves there once. Empty without a home folder:
// PAPPL's default then stands.
std::string default_state_file();

// What a state file holds of its printers: each one's name as written, and whether every
// printer's section ends where it should.
struct StateContents {
    std::vector<std::string> printers;
    bool whole = true;
    std::vector<std::string> passed_over;  // lines left out, each with why
};
StateContents read_state_contents(std::istream& in);

// `text`, a state file PAPPL wrote, as the next start should read it: a job that was printing
// when the server stopped (PAPPL 1.3.1 would show it printing for ever) ends aborted by the
// system at `now`; a held job stays held, for its client or its time to release. `aborted` gets
// the ids of the jobs it ends. A job line that cannot be read by the file's syntax, or whose id,
// state or state reasons are no number, is left out and said in `damaged` ("line 12: ...").
std::string restarted_state(const std::string& text, long long now, std::vector<int>* aborted,
                            std::vector<std::string>* damaged = nullptr);

// Removes the spool's documents of jobs that no longer exist (PAPPL 1.3.1 leaves those of jobs
// lost in a crash): files named as PAPPL names a job's ("p00001j000000002-...").
void clean_spool(pappl_system_t* system, const std::string& spool);

// Loads `file` into `system` and saves the state there from now on, readable by the server's
// user alone. A file that PAPPL reads only in part (a printer it skips, a section cut short) is
// said in the log, naming what was lost, and kept beside as FILE.damaged-TIME, since the next
// save would overwrite it. Jobs are read as restarted_state has them, the file rewritten so
// whole or not at all (one that cannot be rewritten is left as it was, said in the log, and
// this start's jobs read from memory).
void keep_state_in(pappl_system_t* system, const std::string& file);

}  // namespace inkless::app
