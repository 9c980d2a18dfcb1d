// The frame trace: one line per frame, "<seconds> <in|out> <hex bytes>", seconds on the
// monotonic clock (CLOCK_MONOTONIC), so tests can compare it with their own steady clock.
#pragma once

#include <cstdint>
#include <fstream>
#include <span>
#include <string>

namespace inkless::virtual_printer {

class Trace {
  public:
    explicit Trace(const std::string& path);
    void frame(const char* direction, std::span<const std::uint8_t> bytes);

  private:
    std::ofstream _out;
};

}  // namespace inkless::virtual_printer
