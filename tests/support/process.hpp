// Running the project's programs from tests: the command with a time limit, and the virtual
// printer in the background.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/images.hpp"

namespace inkless::testing {

struct RunResult {
    int status = -1;  // exit status; -1 when killed at the time limit or by a signal
    bool timed_out = false;
    std::string out;
    std::string err;
    double seconds = 0;
};

// Starts argv[0] with its arguments, no standard input, its output on the given descriptors.
pid_t spawn(const std::vector<std::string>& argv, int out_fd = 1, int err_fd = 2);

// Runs argv[0] with its arguments, no standard input, and waits at most `limit`.
RunResult run(const std::vector<std::string>& argv,
              std::chrono::milliseconds limit = std::chrono::seconds(30));

// The virtual printer, started with `args` and stopped (SIGTERM) when this goes away.
class VirtualPrinter {
  public:
    explicit VirtualPrinter(std::vector<std::string> args = {});
    ~VirtualPrinter();
    VirtualPrinter(const VirtualPrinter&) = delete;
    VirtualPrinter& operator=(const VirtualPrinter&) = delete;

    const std::string& port() const { return _port; }
    std::filesystem::path page(int n) const;  // page-00n.png in its output folder
    std::string summary() const;              // summary.txt
    // Trace lines as (seconds, direction, hex); direction "in" is what the printer received.
    struct Frame {
        double seconds;
        std::string direction;
        std::string hex;
    };
    std::vector<Frame> trace() const;
    std::vector<std::string> received() const;  // hex of each frame received
    // Stops it and returns its log (standard error).
    std::string stop();

  private:
    TempDir _dir;
    pid_t _pid = -1;
    std::string _port;
    std::string _log;
};

// Paths of the built programs.
std::string cli_path();
std::string virtual_printer_path();

}  // namespace inkless::testing
