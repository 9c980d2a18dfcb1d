// The virtual printer's line pace: as fast as a serial line carries bytes, never faster, and not
// slower for our own late wake-ups.
#include "tools/virtual-printer/line_pace.hpp"

#include <gtest/gtest.h>

#include "tests/support/case_name.hpp"

namespace inkless::virtual_printer {
namespace {

using namespace std::chrono_literals;
using Clock = LinePace::Clock;

constexpr int kBaud = 115200;
// 64 bytes of ten bits at 115200 baud.
constexpr auto kChunkTime = std::chrono::nanoseconds(64LL * 10 * 1'000'000'000 / kBaud);

TEST(LinePace, LateWakeUpsDoNotSlowABusyLine) {
    LinePace line(kBaud);
    const Clock::time_point start = Clock::now();
    Clock::time_point now = start;
    Clock::time_point done = line.carried(64, now, false);
    for (int i = 1; i < 100; ++i) {
        now = done + 1ms;  // each sleep ends a millisecond late, the next bytes already waiting
        done = line.carried(64, now, true);
    }
    EXPECT_EQ(done - start, 100 * kChunkTime);
}

TEST(LinePace, NeverFasterThanTheLine) {
    LinePace line(kBaud);
    Clock::time_point now = Clock::now();
    Clock::time_point previous = line.carried(64, now, false);
    for (int i = 0; i < 50; ++i) {
        // Read again long before the line has carried the last bytes.
        const Clock::time_point done = line.carried(64, now, true);
        EXPECT_EQ(done - previous, kChunkTime);
        previous = done;
    }
}

struct AfterAPause {
    const char* name;
    std::chrono::milliseconds late;
    bool queued;
    std::chrono::nanoseconds expected;  // from the read to the bytes carried
};

class LinePaceAfterAPause : public ::testing::TestWithParam<AfterAPause> {};

// An idle line gives no credit, and a stall is made up for only a scheduler's lateness.
TEST_P(LinePaceAfterAPause, TakesTheBytesAtTheLinesPaceFromTheRead) {
    LinePace line(kBaud);
    const Clock::time_point first = line.carried(64, Clock::now(), false);
    const Clock::time_point now = first + GetParam().late;
    EXPECT_EQ(line.carried(64, now, GetParam().queued) - now, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    LinePace, LinePaceAfterAPause,
    ::testing::Values(AfterAPause{"IdleSecond", 1000ms, false, kChunkTime},
                      AfterAPause{"LateByOneMillisecond", 1ms, true, kChunkTime - 1ms},
                      AfterAPause{"StalledFiftyMilliseconds", 50ms, true, kChunkTime - 2ms}),
    testing::CaseName());

}  // namespace
}  // namespace inkless::virtual_printer
