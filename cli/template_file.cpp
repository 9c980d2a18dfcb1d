/*
 * Reads a label template from a file and loads the picture a template holds, with failures raised
 * as UsageError that starts with the template's path. The library parses the JSON and decodes the
 * picture; the code here bounds the read and gives the picture's bytes a path to be loaded from.
 */
#include "cli/template_file.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "cli/link.hpp"

namespace inkless::cli {

namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
    throw UsageError(path + ": " + why);
}

// A descriptor closed when it goes.
class OwnedFd {
  public:
    explicit OwnedFd(int fd) : _fd(fd) {}
    ~OwnedFd() {
        if (_fd >= 0) ::close(_fd);
    }
    // Not copyable, so that the descriptor is closed only once.
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int get() const { return _fd; }

  private:
    int _fd;
};

}  // namespace

LabelTemplate read_template_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) refuse(path, std::strerror(errno));
    // One byte past the bound is enough for the library to refuse the file as too large.
    std::string json(kMaxLabelTemplateBytes + 1, '\0');
    in.read(json.data(), static_cast<std::streamsize>(json.size()));
    // A file shorter than the buffer sets the end and fail bits but not bad, so it passes, and
    // gcount gives its true length.
    if (in.bad()) refuse(path, "could not be read");
    json.resize(static_cast<std::size_t>(in.gcount()));
    try {
        return read_label_template(json);
    } catch (const LabelRequestError& e) {
        refuse(path, e.what());
    }
}

Image template_picture(const std::string& bytes, const std::string& path) {
    // The loader reads files: the bytes become one that lives in memory alone.
    const OwnedFd fd(::memfd_create("inkless-template-image", MFD_CLOEXEC));
    if (fd.get() < 0) refuse(path, std::string("its image: ") + std::strerror(errno));
    // A write may take only part of the bytes, so each round continues after those already
    // written.
    for (std::size_t written = 0; written < bytes.size();) {
        const auto n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) refuse(path, std::string("its image: ") + std::strerror(errno));
        written += static_cast<std::size_t>(n);
    }
    try {
        // Opening this path starts at the file's beginning, so no seek is needed after the writes.
        // Image::load decodes every pixel before it returns, so the descriptor may close
        // afterwards.
        return Image::load("/proc/self/fd/" + std::to_string(fd.get()));
    } catch (const ImageError&) {
        refuse(path,
               "its image is no picture inkless loads (PNG, JPEG, BMP, GIF, TIFF, WebP, HEIF or "
               "AVIF, in base64)");
    }
}

}  // namespace inkless::cli
