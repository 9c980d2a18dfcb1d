// A serial line's pace for the virtual printer: bytes are taken in no faster than the line
// carries them, and a late wake-up of ours does not slow the line down, since a real line kept
// carrying bytes while we slept too long.
#pragma once

#include <chrono>
#include <cstddef>

namespace inkless::virtual_printer {

class LinePace {
  public:
    using Clock = std::chrono::steady_clock;

    explicit LinePace(int baud);

    // `count` bytes were read at `now`; `queued` if they were waiting before we looked, so that
    // the line was busy all along. Returns when the line has carried them: the time to take the
    // next bytes in.
    Clock::time_point carried(std::size_t count, Clock::time_point now, bool queued);

  private:
    int _baud;
    Clock::time_point _free{};  // when the line carried its last byte
};

}  // namespace inkless::virtual_printer
