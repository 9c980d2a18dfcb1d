/*
 * Starts child programs with posix_spawn and collects what they produce. A bounded run drains both
 * output pipes until they close or the deadline passes, then reaps the child. The background
 * printer instead announces its terminal path on a pipe, and its log, trace and pages are read
 * from files in a temporary folder. In both cases the parent closes its copies of the write ends
 * right after spawning, because end of file arrives only when no writer is left.
 */
#include "tests/support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace inkless::testing {

namespace {

using Clock = std::chrono::steady_clock;

void make_pipe(int fds[2]) {
    // Close-on-exec keeps a child from inheriting stray pipe ends; a write end held open by
    // another child would delay end of file.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

int exit_status(int wstatus) { return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1; }

}  // namespace

pid_t spawn(const std::vector<std::string>& argv, int out_fd, int err_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copies made by dup2 lose the close-on-exec flag, so 1 and 2 survive into the program
    // while the originals close.
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    std::vector<char*> args;
    // The pointers borrow the strings in `argv`, which must name at least the program; posix_spawn
    // needs the null entry at the end.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns its error number directly and takes args[0] as a path, without searching
    // PATH.
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
    return pid;
}

RunResult run(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
    int out[2], err[2];
    make_pipe(out);
    make_pipe(err);
    // Taken before the spawn, so start-up time counts towards the limit.
    const auto start = Clock::now();
    pid_t pid = spawn(argv, out[1], err[1]);
    ::close(out[1]);
    ::close(err[1]);

    RunResult result;
    const auto deadline = start + limit;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_fds = 2;
    while (open_fds > 0) {
        // The cast truncates, so less than a millisecond left counts as time up.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            ::kill(pid, SIGKILL);
            break;
        }
        // An interrupted poll starts over with the remaining time recomputed. A poll that times
        // out returns 0 with no events set, and the next pass meets the deadline.
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts too, since a closed pipe with nothing left to read may report only
            // that; the read then returns 0.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so the finished stream drops out while the
                // other is still drained.
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    // After a timeout one or both read ends may still be open.
    for (auto& f : fds) {
        if (f.fd >= 0) ::close(f.fd);
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    result.status = result.timed_out ? -1 : exit_status(wstatus);
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

VirtualPrinter::VirtualPrinter(std::vector<std::string> args) {
    int out[2];
    make_pipe(out);
    // Its log goes to a file: a pipe nobody reads could fill up and stall the printer.
    int log_fd = ::open((_dir / "log.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log_fd < 0) throw std::runtime_error("cannot create the printer's log");
    std::vector<std::string> argv{virtual_printer_path(), "--out", _dir.path().string(), "--trace",
                                  (_dir / "trace.txt").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    _pid = spawn(argv, out[1], log_fd);
    ::close(out[1]);
    ::close(log_fd);

    // The first line on standard output is the terminal's path.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    std::string line;
    char c;
    // Polling in 100 ms slices lets the deadline be checked while the printer is silent, and
    // reading single bytes stops exactly at the newline.
    while (Clock::now() < deadline) {
        pollfd pfd{out[0], POLLIN, 0};
        if (::poll(&pfd, 1, 100) <= 0) continue;
        if (::read(out[0], &c, 1) != 1) break;
        if (c == '\n') break;
        line.push_back(c);
    }
    ::close(out[0]);
    if (line.empty()) throw std::runtime_error("virtual printer did not start");
    _port = line;
}

VirtualPrinter::~VirtualPrinter() { stop(); }

std::string VirtualPrinter::stop() {
    // Only the first call stops the process and reads the log; later ones, including the
    // destructor's, return the stored copy.
    if (_pid > 0) {
        // A printer that ended before it was told to is worth a look: its log explains a
        // client's failure (a hang-up it did not ask for, say).
        int wstatus = 0;
        // With WNOHANG, waitpid returns 0 while the child runs. If it returns the pid, the child
        // is already reaped and must not be signalled or waited for again.
        const bool ended_by_itself = ::waitpid(_pid, &wstatus, WNOHANG) == _pid;
        if (!ended_by_itself) {
            ::kill(_pid, SIGTERM);
            ::waitpid(_pid, &wstatus, 0);
        }
        _pid = -1;
        std::ifstream in(_dir / "log.txt");
        std::stringstream s;
        s << in.rdbuf();
        _log = s.str();
        // An early exit with status 0 is not reported; a nonzero status or death by a signal is.
        if (ended_by_itself && !(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0)) {
            std::fprintf(stderr, "virtual printer on %s ended by itself (status %d):\n%s\n",
                         _port.c_str(), wstatus, _log.c_str());
        }
    }
    return _log;
}

std::filesystem::path VirtualPrinter::page(int n) const {
    char name[32];
    // Numbers are padded to three digits: 12 gives page-012.png.
    std::snprintf(name, sizeof name, "page-%03d.png", n);
    return _dir / name;
}

std::string VirtualPrinter::summary() const {
    std::ifstream in(_dir / "summary.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Fields are split at whitespace, and reading ends at the first entry that does not parse; a
// missing file gives an empty list.
std::vector<VirtualPrinter::Frame> VirtualPrinter::trace() const {
    std::vector<Frame> frames;
    std::ifstream in(_dir / "trace.txt");
    Frame f;
    while (in >> f.seconds >> f.direction >> f.hex) frames.push_back(f);
    return frames;
}

std::vector<std::string> VirtualPrinter::received() const {
    std::vector<std::string> out;
    for (const auto& f : trace()) {
        if (f.direction == "in") out.push_back(f.hex);
    }
    return out;
}

std::string cli_path() { return INKLESS_CLI_PATH; }
std::string virtual_printer_path() { return INKLESS_VIRTUAL_PRINTER_PATH; }

}  // namespace inkless::testing
