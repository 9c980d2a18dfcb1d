#include "printer-app/state_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <utility>

#include "printer-app/new_printers.hpp"
#include "printer-app/printer_state.hpp"

namespace inkless::app {

namespace {

namespace fs = std::filesystem;

// PAPPL writes the file in place or anew; either way only the server's user reads it.
bool save_state(pappl_system_t* system, void* data) {
    const char* file = static_cast<const char*>(data);
    if (const int fd = ::open(file, O_WRONLY | O_CREAT | O_CLOEXEC, 0600); fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    const bool saved = papplSystemSaveState(system, file);
    ::chmod(file, 0600);
    return saved;
}

void add_name(pappl_printer_t* printer, void* data) {
    static_cast<std::vector<std::string>*>(data)->push_back(papplPrinterGetName(printer));
}

// `name` for the log: control characters as \xNN.
std::string shown(const std::string& name) {
    std::string text;
    for (const char c : name) {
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

std::string kept_aside(const std::string& file) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &local);
    const std::string aside = file + ".damaged-" + stamp;
    std::error_code error;
    fs::copy_file(file, aside, fs::copy_options::skip_existing, error);
    fs::permissions(aside, fs::perms::owner_read | fs::perms::owner_write, error);
    return error ? std::string() : aside;
}

}  // namespace

std::string default_state_file() {
    fs::path config;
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
    if (!fs::exists(state, error) && fs::exists(old, error)) {
        if (fs::copy_file(old, state, error)) {
            fs::permissions(state, fs::perms::owner_read | fs::perms::owner_write, error);
            fs::remove(old, error);
        }
    }
    return state.string();
}

namespace {

// The value of attribute `name` in a state line (name="value"); empty when it has none.
std::string value_of(const std::string& line, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const std::size_t at = line.find(key);
    if (at == std::string::npos) return {};
    const std::size_t from = at + key.size();
    return line.substr(from, line.find('"', from) - from);
}

// The line with attribute `name` set to `value` (added at the end when it has none; removed
// when `value` is empty).
std::string with_value(std::string line, const std::string& name, const std::string& value) {
    const std::string key = " " + name + "=\"";
    if (const std::size_t at = line.find(key); at != std::string::npos) {
        const std::size_t end = line.find('"', at + key.size()) + 1;
        line.erase(at, end - at);
    }
    if (!value.empty()) line += key + value + "\"";
    return line;
}

}  // namespace

std::string restarted_state(const std::string& text, long long now, std::vector<int>* aborted) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.rfind("Job ", 0) == 0) {
            const std::string state = value_of(line, "state");
            const std::string reasons_text = value_of(line, "state_reasons");
            unsigned long reasons = reasons_text.empty() ? 0 : std::stoul(reasons_text);
            if (state == std::to_string(IPP_JSTATE_PROCESSING)) {
                reasons = (reasons | PAPPL_JREASON_ABORTED_BY_SYSTEM) & ~PAPPL_JREASON_JOB_PRINTING;
                line = with_value(line, "state", std::to_string(IPP_JSTATE_ABORTED));
                line = with_value(line, "state_reasons", std::to_string(reasons));
                line = with_value(line, "completed", std::to_string(now));
                if (aborted) aborted->push_back(std::atoi(value_of(line, "id").c_str()));
            } else if (state == std::to_string(IPP_JSTATE_HELD) &&
                       (reasons & PAPPL_JREASON_JOB_HOLD_UNTIL_SPECIFIED)) {
                reasons &= ~PAPPL_JREASON_JOB_HOLD_UNTIL_SPECIFIED;
                line = with_value(line, "state", std::to_string(IPP_JSTATE_PENDING));
                line = with_value(line, "state_reasons", reasons ? std::to_string(reasons) : "");
            }
        }
        out += line;
        if (end < text.size()) out += '\n';
        start = end + 1;
    }
    return out;
}

void clean_spool(pappl_system_t* system, const std::string& spool) {
    std::set<std::pair<int, int>> jobs;  // (printer id, job id)
    papplSystemIteratePrinters(
        system,
        [](pappl_printer_t* printer, void* data) {
            struct Seen {
                std::set<std::pair<int, int>>* jobs;
                int printer_id;
            } seen{static_cast<std::set<std::pair<int, int>>*>(data), papplPrinterGetID(printer)};
            papplPrinterIterateAllJobs(
                printer,
                [](pappl_job_t* job, void* seen_data) {
                    auto& s = *static_cast<Seen*>(seen_data);
                    s.jobs->insert({s.printer_id, papplJobGetID(job)});
                },
                &seen, 1, kEveryJob);
        },
        &jobs);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(spool, error)) {
        int printer_id = 0, job_id = 0;
        const std::string name = entry.path().filename().string();
        if (std::sscanf(name.c_str(), "p%5dj%9d-", &printer_id, &job_id) != 2) continue;
        if (jobs.contains({printer_id, job_id})) continue;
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
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("<Printer", 0) == 0) {
            if (open) contents.whole = false;
            open = true;
            const std::size_t at = line.find(" name=\"");
            const std::size_t from = at == std::string::npos ? line.size() : at + 7;
            contents.printers.push_back(line.substr(from, line.find('"', from) - from));
        } else if (line.rfind("</Printer>", 0) == 0) {
            if (!open) contents.whole = false;
            open = false;
        }
    }
    if (open) contents.whole = false;
    return contents;
}

void keep_state_in(pappl_system_t* system, const std::string& file) {
    StateContents contents;
    if (std::ifstream in(file); in) {
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        std::vector<int> aborted;
        const std::string restarted = restarted_state(text, std::time(nullptr), &aborted);
        if (restarted != text) {
            std::ofstream(file, std::ios::trunc) << restarted;
        }
        for (int id : aborted) {
            papplLog(system, PAPPL_LOGLEVEL_WARN,
                     "Job %d was printing when the server stopped; it ends aborted.", id);
        }
        std::istringstream lines(restarted);
        contents = read_state_contents(lines);
    }
    {
        const ReadingState reading;
        papplSystemLoadState(system, file.c_str());
    }
    std::vector<std::string> loaded;
    papplSystemIteratePrinters(system, add_name, &loaded);
    std::string lost;
    for (const std::string& name : contents.printers) {
        if (std::find(loaded.begin(), loaded.end(), name) == loaded.end()) {
            lost += (lost.empty() ? "" : ", ") + shown(name);
        }
    }
    if (!lost.empty() || !contents.whole) {
        std::string what = lost.empty() ? "" : "printers not read: " + lost;
        if (!contents.whole)
            what += (what.empty() ? "" : ", ") + std::string("a section cut short");
        const std::string aside = kept_aside(file);
        papplLog(system, PAPPL_LOGLEVEL_ERROR,
                 "The state file %s is damaged (%s); it is kept as %s.", file.c_str(), what.c_str(),
                 aside.empty() ? "nothing: it could not be copied" : aside.c_str());
    }
    papplSystemSetSaveCallback(system, save_state, const_cast<char*>(file.c_str()));
}

}  // namespace inkless::app
