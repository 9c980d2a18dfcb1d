/*
 * Finds the file that holds the server's printers and settings, ties the system to it, and clears
 * leftover documents from the spool. keep_state_in loads the file and registers save_state, which
 * writes back to the same path. clean_spool judges documents by the jobs the system holds when it
 * runs, so the state must be loaded first: with no jobs known, it would remove every document
 * named like a job's.
 */
#include "printer-app/state_file.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "printer-app/label_page.hpp"
#include "printer-app/printer_state.hpp"

namespace inkless::app {

namespace {

namespace fs = std::filesystem;

// PAPPL writes the state beside the file, readable by the server's user alone, and moves it
// into place once it is whole.
bool save_state(pappl_system_t* system, void* data) {
    return papplSystemSaveState(system, static_cast<const char*>(data));
}

}  // namespace

std::string default_state_file() {
    fs::path config;
    // Only an absolute path counts; a relative one would make the place depend on the folder the
    // server was started in.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
        config = fs::path(home) / ".config";
    } else {
        return {};
    }
    const fs::path folder = config / "inkless-printer-app";
    std::error_code error;
    fs::create_directories(folder, error);
    fs::permissions(folder, fs::perms::owner_all, error);
    const fs::path state = folder / "state.conf";
    const char* tmp = std::getenv("TMPDIR");
    const fs::path old = fs::path(tmp && *tmp ? tmp : "/tmp") /
                         ("inkless-printer-app" + std::to_string(::getuid()) + ".state");
    // A state already in the new place wins. Copying works across file systems, where a rename
    // would fail, and the old file goes only after the copy has succeeded.
    if (!fs::exists(state, error) && fs::exists(old, error)) {
        if (fs::copy_file(old, state, error)) {
            fs::permissions(state, fs::perms::owner_read | fs::perms::owner_write, error);
            fs::remove(old, error);
        }
    }
    return state.string();
}

void clean_spool(pappl_system_t* system, const std::string& spool) {
    struct Seen {
        std::set<std::pair<int, int>> jobs;  // (printer id, job id)
        std::set<std::string> documents;     // the jobs' files
        int printer_id = 0;
    } seen;
    papplSystemIteratePrinters(
        system,
        [](pappl_printer_t* printer, void* data) {
            auto& s = *static_cast<Seen*>(data);
            // The inner callback receives only this one pointer, so the printer's id travels in it
            // to pair with each job's id.
            s.printer_id = papplPrinterGetID(printer);
            papplPrinterIterateAllJobs(
                printer,
                [](pappl_job_t* job, void* seen_data) {
                    auto& jobs_seen = *static_cast<Seen*>(seen_data);
                    jobs_seen.jobs.insert({jobs_seen.printer_id, papplJobGetID(job)});
                    if (const char* file = papplJobGetFilename(job)) {
                        jobs_seen.documents.insert(fs::path(file).filename().string());
                    }
                },
                &s, 1, kEveryJob);
        },
        &seen);
    std::error_code error;
    // A spool that cannot be opened gives an empty loop, not an exception.
    for (const auto& entry : fs::directory_iterator(spool, error)) {
        int printer_id = 0, job_id = 0;
        const std::string name = entry.path().filename().string();
        // Label documents are matched by file name, the others by their ids: "p00001j000000002-"
        // reads as printer 1, job 2, and stays while that pair is known. A name that does not
        // yield both numbers is left alone.
        if (is_label_document(name)) {
            // A label the label page wrote for a job it never made (the server ended between).
            if (seen.documents.contains(name)) continue;
        } else if (std::sscanf(name.c_str(), "p%5dj%9d-", &printer_id, &job_id) != 2 ||
                   seen.jobs.contains({printer_id, job_id})) {
            continue;
        }
        std::error_code remove_error;
        if (fs::remove(entry.path(), remove_error)) {
            papplLog(system, PAPPL_LOGLEVEL_INFO, "Removed %s, a document of no job.",
                     entry.path().c_str());
        }
    }
}

void keep_state_in(pappl_system_t* system, const std::string& file) {
    papplSystemLoadState(system, file.c_str());
    // The system keeps this bare pointer for later saves, so the caller's string must outlive them
    // unchanged.
    papplSystemSetSaveCallback(system, save_state, const_cast<char*>(file.c_str()));
}

}  // namespace inkless::app
