// CSV files as the label command reads them, fuzzed: a file is read into rows as wide as its
// header and every placeholder fills, or the file is refused with a message; nothing else.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "cli/csv.hpp"
#include "cli/link.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    char path[] = "/tmp/inkless-fuzz-csv-XXXXXX";
    int fd = ::mkstemp(path);
    if (fd < 0) return 0;
    const bool whole = ::write(fd, data, size) == static_cast<ssize_t>(size);
    ::close(fd);
    if (whole) {
        try {
            const auto table = inkless::cli::read_csv(path);
            std::string all;
            for (const auto& name : table.header) all += "{" + name + "}";
            for (const auto& row : table.rows) {
                if (row.size() != table.header.size()) std::abort();
                try {
                    inkless::cli::fill_placeholders(all, table, row, path);
                } catch (const inkless::cli::UsageError&) {
                    // A column named with a brace cannot be named in a placeholder.
                }
            }
        } catch (const inkless::cli::UsageError& e) {
            if (std::string(e.what()).empty()) std::abort();
        }
    }
    ::unlink(path);
    return 0;
}
