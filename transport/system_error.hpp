// Failures of the platform, raised with the system's own message.
#pragma once

#include <cerrno>
#include <string>
#include <system_error>

namespace inkless::detail {

// std::system_error for the current errno, "WHAT: the system's message".
[[noreturn]] inline void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// The same for a given error number.
[[noreturn]] inline void fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

}  // namespace inkless::detail
