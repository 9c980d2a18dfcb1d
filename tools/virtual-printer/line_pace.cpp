#include "tools/virtual-printer/line_pace.hpp"

#include <algorithm>

namespace inkless::virtual_printer {

namespace {

// Ten bits a byte on the line: start, eight data bits, stop.
constexpr long long kBitsPerByte = 10;

// How far behind a late wake-up may leave us and still be made up: a scheduler's usual lateness,
// not a stall, after which the line would be taken in faster than it goes.
constexpr auto kCatchUp = std::chrono::milliseconds(2);

}  // namespace

LinePace::LinePace(int baud) : _baud(baud) {}

LinePace::Clock::time_point LinePace::carried(std::size_t count, Clock::time_point now,
                                              bool queued) {
    const Clock::time_point start = queued ? std::max(_free, now - kCatchUp) : std::max(_free, now);
    const auto on_the_line = std::chrono::nanoseconds(static_cast<long long>(count) * kBitsPerByte *
                                                      1'000'000'000LL / _baud);
    _free = start + std::chrono::duration_cast<Clock::duration>(on_the_line);
    return _free;
}

}  // namespace inkless::virtual_printer
