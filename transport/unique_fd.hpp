// Ownership of one file descriptor.
#pragma once

namespace inkless::detail {

// Owns one file descriptor and closes it on destruction.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : _fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : _fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int get() const noexcept { return _fd; }
    int release() noexcept {
        int fd = _fd;
        _fd = -1;
        return fd;
    }

  private:
    int _fd = -1;
};

}  // namespace inkless::detail
