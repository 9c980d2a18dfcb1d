/*
 * Finds the state file, prepares it for a new start, loads it into PAPPL and has it saved from
 * then on. keep_state_in drives this: it passes the text through restarted_state, replaces the
 * file if the result differs, lets PAPPL load it and compares the printers PAPPL then has with
 * those the text names. What is missing is logged, and the text as first read is kept aside. The
 * save callback is set last, after that copy is made. clean_spool judges documents by the jobs in
 * the system, so it must run after the load.
 */
#include "printer-app/state_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <utility>

#include "printer-app/label_page.hpp"
#include "printer-app/printer_state.hpp"
#include "printer-app/state_line.hpp"

namespace inkless::app {

namespace {

namespace fs = std::filesystem;

// PAPPL writes the state beside the file, readable by the server's user alone, and moves it
// into place once it is whole.
bool save_state(pappl_system_t* system, void* data) {
    return papplSystemSaveState(system, static_cast<const char*>(data));
}

// Callback for papplSystemIteratePrinters; `data` is the vector of names to fill.
void add_name(pappl_printer_t* printer, void* data) {
    static_cast<std::vector<std::string>*>(data)->push_back(papplPrinterGetName(printer));
}

// `name` for the log: control characters as \xNN.
std::string shown(const std::string& name) {
    std::string text;
    for (const char c : name) {
        // Where char is signed, bytes from 0x80 on are negative; without the cast the letters of a
        // UTF-8 name would be taken for control characters. A tab comes out as \x09.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            static constexpr char kHex[] = "0123456789abcdef";
            text += "\\x";
            text += kHex[(c >> 4) & 0xF];
            text += kHex[c & 0xF];
        } else {
            text += c;
        }
    }
    return text;
}

// Writes `text` over `file` whole or not at all: a temporary file in the same folder, readable by
// the server's user alone, on the disk before it is renamed over `file`. The error, or 0.
int replaced_whole(const std::string& file, const std::string& text) {
    // The same folder means the same file system, where rename swaps the file in one step.
    const std::string temp = file + ".restarting";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int error = 0;
    for (std::size_t done = 0; done < text.size() && !error;) {
        // write may take only part of the text, so the loop goes on from `done`. An interrupted
        // call is tried again; a write of 0 bytes counts as a full disk, or the loop might never
        // end.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            error = n == 0 ? ENOSPC : errno;
        }
    }
    // Without the fsync, a power cut after the rename could leave the file's name on contents that
    // never reached the disk.
    if (!error && ::fsync(fd) != 0) error = errno;
    // The descriptor is closed after a failure too, and the first error is the one reported.
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(temp.c_str(), file.c_str()) != 0) error = errno;
    if (error) ::unlink(temp.c_str());
    return error;
}

// Keeps `original`, the file as it was read, beside it; the path, or empty when it could not be
// written.
std::string kept_aside(const std::string& file, const std::string& original) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &local);
    const std::string aside = file + ".damaged-" + stamp;
    // O_EXCL keeps an existing copy from being overwritten. The name is exact to the second, so a
    // second call within that second finds the file there and returns its path.
    const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EEXIST ? aside : std::string();
    const bool whole =
        ::write(fd, original.data(), original.size()) == static_cast<ssize_t>(original.size());
    // close comes first in the condition so that it runs even when the write fell short.
    return ::close(fd) == 0 && whole ? aside : std::string();
}

}  // namespace

std::string default_state_file() {
    fs::path config;
    // Only an absolute path counts: a relative XDG_CONFIG_HOME is passed over for HOME.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
        config = fs::path(home) / ".config";
    } else {
        return {};
    }
    const fs::path folder = config / "inkless-printer-app";
    // The error_code overloads report instead of throwing; a folder that cannot be made does not
    // stop the start here, and the path is returned all the same.
    std::error_code error;
    fs::create_directories(folder, error);
    fs::permissions(folder, fs::perms::owner_all, error);
    const fs::path state = folder / "state.conf";
    const char* tmp = std::getenv("TMPDIR");
    // For user id 1000 and no TMPDIR this is /tmp/inkless-printer-app1000.state.
    const fs::path old = fs::path(tmp && *tmp ? tmp : "/tmp") /
                         ("inkless-printer-app" + std::to_string(::getuid()) + ".state");
    // A state already in the new place wins, so an old file never replaces newer settings.
    if (!fs::exists(state, error) && fs::exists(old, error)) {
        // Copied and then removed, since a rename fails when the temporary folder is on another
        // file system; the old file goes only once the copy has succeeded.
        if (fs::copy_file(old, state, error)) {
            fs::permissions(state, fs::perms::owner_read | fs::perms::owner_write, error);
            fs::remove(old, error);
        }
    }
    return state.string();
}

namespace {

// A job's line as the next start reads it; absent when it stays as it is.
std::optional<std::string> restarted_job(StateLine job, int state, unsigned long long reasons,
                                         long long now) {
    if (state == IPP_JSTATE_PROCESSING) {
        // The other reasons are kept: the aborted bit is added and the printing bit cleared, as
        // the job is no longer at work.
        const auto ended =
            (reasons | PAPPL_JREASON_ABORTED_BY_SYSTEM) & ~PAPPL_JREASON_JOB_PRINTING;
        job.set("state", std::to_string(IPP_JSTATE_ABORTED));
        job.set("state_reasons", std::to_string(ended));
        job.set("completed", std::to_string(now));
        return format_state_line(job);
    }
    // A held job stays held: its hold is its client's, released by Release-Job or its time.
    return std::nullopt;
}

}  // namespace

// Lines that do not start with "Job " are copied byte for byte, as are jobs that need no change.
// Text with nothing to mend therefore comes back identical, which keep_state_in uses to tell
// whether the file must be rewritten.
std::string restarted_state(const std::string& text, long long now, std::vector<int>* aborted,
                            std::vector<std::string>* damaged) {
    std::string out;
    std::size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        ++number;
        if (line.starts_with("Job ")) {
            const auto say = [&](const std::string& why) {
                if (damaged) damaged->push_back("line " + std::to_string(number) + ": " + why);
            };
            auto job = parse_state_line(line);
            // Reads through `job`, so it may be called only once the line has parsed; the
            // conditions below see to that.
            const auto number_of = [&](const char* name, const char* absent,
                                       unsigned long long max) {
                return state_number(job->value(name).value_or(absent), max);
            };
            const auto id = job ? number_of("id", "", INT32_MAX) : std::nullopt;
            const auto state = job ? number_of("state", "", 9) : std::nullopt;
            // Missing state reasons count as 0, while a missing id or state becomes an empty text,
            // which state_number refuses.
            const auto reasons = job ? number_of("state_reasons", "0", UINT32_MAX) : std::nullopt;
            if (!job) {
                say("a job that cannot be read");
                line.clear();
            } else if (!id || !state || !reasons) {
                say("job " + shown(job->value("id").value_or("?")) +
                    " has an id, state or state reasons that are no number");
                line.clear();
            } else {
                // Only a job that was printing gets a newly formatted line; for others the line
                // stays as it was read.
                line = restarted_job(*job, static_cast<int>(state.value()), reasons.value(), now)
                           .value_or(line);
                if (aborted && state.value() == IPP_JSTATE_PROCESSING) {
                    aborted->push_back(static_cast<int>(id.value()));
                }
            }
            // A line passed over is left out, so that PAPPL does not read it as it can.
            if (line.empty()) {
                start = end + 1;
                continue;
            }
        }
        out += line;
        // A last line without a newline gets none, so that the text stays equal to the original.
        if (end < text.size()) out += '\n';
        start = end + 1;
    }
    return out;
}

// First collects the jobs and document names the system knows, then goes through the folder and
// removes the documents that match none. In a system whose state is not loaded yet, every job's
// document would look left over.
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
            // The inner callback is given only the job, so its printer's id travels in the shared
            // struct. Job ids are paired with it because two printers may each have a job of the
            // same number.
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
    // A folder that cannot be opened gives no entries, and nothing is removed.
    for (const auto& entry : fs::directory_iterator(spool, error)) {
        int printer_id = 0, job_id = 0;
        const std::string name = entry.path().filename().string();
        // Label documents are matched by file name, the others by the ids in theirs:
        // p00001j000000002-x belongs to printer 1, job 2. Names of neither kind are left alone.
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

StateContents read_state_contents(std::istream& in) {
    StateContents contents;
    bool open = false;
    bool escaped = false;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // The marker counts only as the very first line; it decides whether printer names are
        // unescaped below.
        if (++number == 1 && line == kValuesEscaped) escaped = true;
        if (line.starts_with("<Printer ")) {
            // A printer that opens before the last one closed means that the earlier section was
            // cut short.
            if (open) contents.whole = false;
            open = true;
            const auto printer = parse_state_line(line);
            // A printer line that cannot be parsed is still listed, with an empty name, so that it
            // shows up as lost when compared with the loaded printers.
            const std::string name = printer ? printer->value("name").value_or("") : "";
            contents.printers.push_back(escaped ? unescaped_state_value(name) : name);
        } else if (line.rfind("</Printer>", 0) == 0) {
            if (!open) contents.whole = false;
            open = false;
        }
    }
    if (open) contents.whole = false;
    return contents;
}

// The order matters: read and mend the text, load it, compare, keep the original aside, and only
// then allow saves.
void keep_state_in(pappl_system_t* system, const std::string& file) {
    StateContents contents;
    std::string text;
    std::string read_from = file;  // what PAPPL loads: the file, or this start's copy in memory
    int in_memory = -1;
    // A file that cannot be opened leaves `contents` empty, so nothing is reported as lost.
    if (std::ifstream in(file); in) {
        text.assign(std::istreambuf_iterator<char>(in), {});
        std::vector<int> aborted;
        const std::string restarted =
            restarted_state(text, std::time(nullptr), &aborted, &contents.passed_over);
        if (restarted != text) {
            if (const int error = replaced_whole(file, restarted)) {
                // The file stays as it was; PAPPL reads this start's jobs from memory, and its
                // next save that fits writes them.
                in_memory = ::memfd_create("inkless-state", MFD_CLOEXEC);
                if (in_memory >= 0 && ::write(in_memory, restarted.data(), restarted.size()) ==
                                          static_cast<ssize_t>(restarted.size())) {
                    // Opening this path starts at the beginning, whatever the position the write
                    // left. If the copy in memory fails too, PAPPL reads the file as it stands.
                    read_from = "/proc/self/fd/" + std::to_string(in_memory);
                }
                papplLog(system, PAPPL_LOGLEVEL_ERROR,
                         "Unable to rewrite the state file %s for this start (it is left as it "
                         "was): %s",
                         file.c_str(), std::strerror(error));
            }
        }
        for (int id : aborted) {
            papplLog(system, PAPPL_LOGLEVEL_WARN,
                     "Job %d was printing when the server stopped; it ends aborted.", id);
        }
        std::istringstream lines(restarted);
        // read_state_contents returns a fresh struct, so the lines already passed over are set
        // aside and put back.
        auto passed_over = std::move(contents.passed_over);
        contents = read_state_contents(lines);
        contents.passed_over = std::move(passed_over);
    }
    papplSystemLoadState(system, read_from.c_str());
    // Closed only after the load, since the path in /proc leads through this descriptor.
    if (in_memory >= 0) ::close(in_memory);
    std::vector<std::string> loaded;
    papplSystemIteratePrinters(system, add_name, &loaded);
    std::string lost;
    for (const std::string& name : contents.printers) {
        // With A and B in the file and only A loaded, the log says "printers not read: B".
        if (std::find(loaded.begin(), loaded.end(), name) == loaded.end()) {
            lost += (lost.empty() ? "" : ", ") + shown(name);
        }
    }
    if (!lost.empty() || !contents.whole || !contents.passed_over.empty()) {
        std::string what = lost.empty() ? "" : "printers not read: " + lost;
        if (!contents.whole)
            what += (what.empty() ? "" : ", ") + std::string("a section cut short");
        for (const auto& line : contents.passed_over) {
            what += (what.empty() ? "passed over " : ", passed over ") + line;
        }
        // `text` is what was first read, not the mended version that may be in the file by now.
        const std::string aside = kept_aside(file, text);
        papplLog(system, PAPPL_LOGLEVEL_ERROR,
                 "The state file %s is damaged (%s); it is kept as %s.", file.c_str(), what.c_str(),
                 aside.empty() ? "nothing: it could not be copied" : aside.c_str());
    }
    // save_state gets this pointer at each save, so the caller's `file` must stay alive and
    // unchanged for as long as the system may save.
    papplSystemSetSaveCallback(system, save_state, const_cast<char*>(file.c_str()));
}

}  // namespace inkless::app
