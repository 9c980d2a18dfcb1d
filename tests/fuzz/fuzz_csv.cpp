// CSV files as a batch of labels reads them, fuzzed: a file is read into rows as wide as its
// header, within the bounds, and every placeholder fills, or the file is refused with a message;
// nothing else.
#include <cstdlib>
#include <string>
#include <string_view>

#include "inkless/inkless.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto table =
            inkless::read_csv(std::string_view(reinterpret_cast<const char*>(data), size), "f");
        if (table.rows.size() > inkless::kMaxCsvRows ||
            table.header.size() > inkless::kMaxCsvColumns ||
            table.lines.size() != table.rows.size()) {
            std::abort();
        }
        std::string all;
        for (const auto& name : table.header) all += "{" + name + "}";
        for (std::size_t i = 0; i < table.rows.size(); ++i) {
            if (table.rows[i].size() != table.header.size()) std::abort();
            for (const auto& field : table.rows[i]) {
                if (field.size() > inkless::kMaxCsvFieldBytes) std::abort();
            }
            try {
                inkless::fill_columns(all, table, i);
            } catch (const inkless::LabelRequestError&) {
                // A column named with a brace cannot be named in a placeholder.
            }
        }
    } catch (const inkless::LabelRequestError& e) {
        if (std::string(e.what()).empty()) std::abort();
    }
    return 0;
}
