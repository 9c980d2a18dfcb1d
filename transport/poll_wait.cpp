/*
 * Waits on a descriptor by polling in a loop, with the time left worked out afresh on each pass so
 * that interruptions do not stretch the deadline.
 */
#include "transport/poll_wait.hpp"

#include <poll.h>

#include <cerrno>
#include <system_error>

namespace inkless::detail {

short poll_until(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        int timeout_ms = -1;
        if (deadline != Clock::time_point::max()) {
            // Rounding up matters: 0.4 ms left becomes 1, where 0 would end the wait early.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            timeout_ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        pollfd pfd{fd, events, 0};
        int ready = ::poll(&pfd, 1, timeout_ms);
        if (ready > 0) return pfd.revents;
        if (ready == 0) {
            if (timeout_ms == 0 || Clock::now() >= deadline) return 0;
            continue;  // woke a little early; wait out the rest
        }
        if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
    }
}

}  // namespace inkless::detail
