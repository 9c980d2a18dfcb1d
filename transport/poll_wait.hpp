// Waiting on one descriptor against a deadline, as both links' reads do.
#pragma once

#include <chrono>

namespace inkless::detail {

using Clock = std::chrono::steady_clock;

// Polls `fd` for `events` until `deadline`. Returns the events seen, 0 on time-out. EINTR is
// retried against the same deadline; other failures raise std::system_error. A deadline of
// Clock::time_point::max() waits without limit.
short poll_until(int fd, short events, Clock::time_point deadline);

}  // namespace inkless::detail
