/*
 * Closes the held descriptor when its owner is overwritten or destroyed.
 */
#include "transport/unique_fd.hpp"

#include <unistd.h>

namespace inkless::detail {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Self-move would otherwise keep a closed descriptor.
    if (this != &other) {
        if (_fd >= 0) ::close(_fd);
        _fd = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (_fd >= 0) ::close(_fd);
}

}  // namespace inkless::detail
