/*
 * Keeps label templates as JSON files on disk, one folder a printer, and turns template errors
 * into request errors that carry an HTTP status. The store's public calls build a path from the
 * printer's id and a checked name, then touch the disk under one mutex, so a listing, a read and a
 * write in this process don't overlap. Parsing and filling stand apart from the store: they work
 * on text already in hand and take no lock. An empty folder name means nothing is stored, and
 * lookups then find nothing while a put is refused.
 */
#include "printer-app/label_templates.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "printer-app/label_fields.hpp"

namespace inkless::app {

namespace {

namespace fs = std::filesystem;

constexpr int kBadRequest = 400;
constexpr int kConflict = 409;
constexpr int kTooLarge = 413;
constexpr int kUnavailable = 503;
constexpr const char* kSuffix = ".json";

// A descriptor that closes with its scope.
class Descriptor {
  public:
    explicit Descriptor(int fd) : _fd(fd) {}
    ~Descriptor() {
        // A negative descriptor, from a failed open or after close(), is skipped, so the number is
        // never closed twice.
        if (_fd >= 0) ::close(_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return _fd; }
    // Closes it now, saying whether all that was written reached the file.
    bool close() {
        // The member is cleared before ::close, so even when that fails the destructor doesn't try
        // again on a number another thread may have been given since.
        const int fd = _fd;
        _fd = -1;
        return ::close(fd) == 0;
    }

  private:
    int _fd;
};

// Takes its error code from errno, so call it before anything else can change that.
[[noreturn]] void system_failure(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Makes one level only, so a parent must come first; a folder already there counts as success.
// Mode 0700 keeps other users out.
void make_folder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) system_failure("mkdir " + path);
}

// Writes `bytes` as `path`, whole or not at all: a temporary file beside it, on the disk before
// it is renamed over `path`, and the folder's entry on the disk after.
void write_whole(const std::string& folder, const std::string& path, std::string_view bytes) {
    // A leading dot: no template's name, so a temporary file is never taken for one.
    std::string temp = folder + "/.template-XXXXXX";
    // mkostemp writes the chosen name into `temp` itself, which the rename and the unlink below
    // then use.
    Descriptor file(::mkostemp(temp.data(), O_CLOEXEC));
    if (file.get() < 0) system_failure("mkostemp " + temp);
    bool written = true;
    // A write may take only part of the bytes, so the loop goes on from `done`; a call interrupted
    // by a signal (EINTR) is tried again.
    for (std::size_t done = 0; done < bytes.size() && written;) {
        const ssize_t n = ::write(file.get(), bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n == 0 || errno != EINTR)
            written = false;
    }
    // The order matters: the bytes must be on the disk and the file closed without error before
    // the rename shows it under its real name. The first failure stops the chain, and the old file
    // at `path` stays as it was.
    if (!written || ::fsync(file.get()) != 0 || !file.close() ||
        ::rename(temp.c_str(), path.c_str()) != 0) {
        // The unlink may overwrite errno, so the cause is saved and put back for the exception.
        const int error = errno;
        ::unlink(temp.c_str());
        errno = error;
        system_failure("write " + path);
    }
    // The new file is already in place here, so a failure to open or sync the folder is not
    // reported.
    const Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code passed, a folder that doesn't exist gives an empty loop instead of an
    // exception: a printer without templates has no names.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string file = entry.path().filename().string();
        if (!file.ends_with(kSuffix)) continue;
        const std::string name = file.substr(0, file.size() - std::strlen(kSuffix));
        // A link is no template of ours, wherever it points.
        if (is_template_name(name) && entry.symlink_status(error).type() == fs::file_type::regular)
            names.push_back(name);
    }
    // Directory order is unspecified; this sorts by byte, so "B" comes before "a".
    std::ranges::sort(names);
    return names;
}

void check_name(std::string_view name) {
    if (!is_template_name(name)) {
        throw RequestError(kBadRequest,
                           "A template's name is 1 to 64 letters, digits, '_' and '-'.");
    }
}

}  // namespace

std::string templates_folder_of(const std::string& state_file) {
    return state_file.empty() ? std::string() : state_file + ".templates";
}

// Names become file names, so this also guards the path: without '/' or '.', a name can't lead out
// of the printer's folder. The ranges are plain ASCII, whatever the locale.
bool is_template_name(std::string_view name) {
    return !name.empty() && name.size() <= kMaxTemplateName &&
           std::ranges::all_of(name, [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
           });
}

LabelTemplate read_stored_template(std::string_view body) {
    try {
        return read_label_template(body);
    } catch (const LabelRequestError& e) {
        throw RequestError(e.too_large() ? kTooLarge : kBadRequest, std::string(e.what()) + ".");
    }
}

// A name missing from `values` is passed on as nullopt, distinct from a value that is present but
// empty.
LabelRequest filled_template(const LabelTemplate& read, const TemplateValues& values) {
    try {
        return fill_label_template(read, [&values](std::string_view name) {
            const auto value = values.find(name);
            return value == values.end() ? std::nullopt : std::optional(value->second);
        });
    } catch (const LabelRequestError& e) {
        throw RequestError(e.too_large() ? kTooLarge : kBadRequest, std::string(e.what()) + ".");
    }
}

// ---- The store -----------------------------------------------------------------------------

TemplateStore::TemplateStore(std::string folder) : _folder(std::move(folder)) {}

// For folder "/a/state.templates" and printer 3 this is "/a/state.templates/printer-3".
std::string TemplateStore::printer_folder(int printer) const {
    return _folder + "/printer-" + std::to_string(printer);
}

// Returns true for a new template, false for one replaced. Name, size and storage are checked
// before the lock and before anything is made on disk; the body's content is not parsed here.
bool TemplateStore::put(int printer, std::string_view name, std::string_view body) {
    check_name(name);
    if (body.size() > kMaxTemplateBytes) {
        throw RequestError(kTooLarge, "A template is at most 1 MiB.");
    }
    if (_folder.empty()) {
        throw RequestError(kUnavailable,
                           "This server keeps no state (no state-file), so no template either.");
    }
    // Held from the count to the write: otherwise two puts could both see one free place and go
    // over the limit.
    const std::lock_guard lock(_mutex);
    const std::string folder = printer_folder(printer);
    const std::string path = folder + "/" + std::string(name) + kSuffix;
    make_folder(_folder);
    make_folder(folder);
    const std::vector<std::string> names = names_in(folder);
    const bool is_new = std::ranges::find(names, name) == names.end();
    // Only a new name counts against the limit, so a full printer can still have its templates
    // replaced.
    if (is_new && names.size() >= kMaxTemplates) {
        throw RequestError(kConflict, "The printer keeps at most " + std::to_string(kMaxTemplates) +
                                          " templates: delete one before adding another.");
    }
    write_whole(folder, path, body);
    return is_new;
}

std::optional<std::string> TemplateStore::get(int printer, std::string_view name) const {
    if (!is_template_name(name) || _folder.empty()) return std::nullopt;
    const std::string path = printer_folder(printer) + "/" + std::string(name) + kSuffix;
    const std::lock_guard lock(_mutex);
    // O_NOFOLLOW makes a link in the template's place an error, thrown below, and not a missing
    // template.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT) return std::nullopt;
        system_failure("open " + path);
    }
    std::string body;
    char buffer[65536];
    ssize_t n = 0;
    while ((n = ::read(file.get(), buffer, sizeof buffer)) > 0) {
        body.append(buffer, static_cast<std::size_t>(n));
        // A file grown past the bound by someone else is read no further.
        if (body.size() > kMaxTemplateBytes) break;
    }
    if (n < 0) system_failure("read " + path);
    return body;
}

std::vector<std::string> TemplateStore::names(int printer) const {
    if (_folder.empty()) return {};
    const std::lock_guard lock(_mutex);
    return names_in(printer_folder(printer));
}

bool TemplateStore::remove(int printer, std::string_view name) {
    if (!is_template_name(name) || _folder.empty()) return false;
    const std::string path = printer_folder(printer) + "/" + std::string(name) + kSuffix;
    const std::lock_guard lock(_mutex);
    // The unlink itself tells whether the template existed; a missing printer folder gives ENOENT
    // too, and so false.
    if (::unlink(path.c_str()) == 0) return true;
    if (errno == ENOENT) return false;
    system_failure("unlink " + path);
}

void TemplateStore::remove_printer(int printer) {
    if (_folder.empty()) return;
    const std::lock_guard lock(_mutex);
    std::error_code error;
    // Takes the folder with all in it; a missing folder is no error, and other failures are
    // dropped, so the caller gets no exception for them.
    fs::remove_all(printer_folder(printer), error);
}

}  // namespace inkless::app
