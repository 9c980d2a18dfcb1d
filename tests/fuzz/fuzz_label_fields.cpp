// Label requests as clients send them, fuzzed: the first byte picks the encoding (form, multipart,
// JSON, a query), the rest is the body. A body reads to fields within every bound (a CSV file's
// rows among them), or is refused with a 4xx status and a message; nothing else. The same body
// read as a template's values (whatever their names) holds at most their bound, no form's named
// with a bracket, or is refused the same way.
#include <cstdlib>
#include <string>
#include <string_view>

#include "printer-app/label_fields.hpp"

using inkless::app::LabelField;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* const kTypes[] = {"application/x-www-form-urlencoded",
                                         "multipart/form-data; boundary=XyZ", "application/json",
                                         ""};
    const int type = data[0] % 4;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        const auto values = type == 3 ? inkless::app::read_named_query(body)
                                      : inkless::app::read_named_values(kTypes[type], body);
        if (values.size() > inkless::app::kMaxNamedValues) std::abort();
        // A form's NAME[KEY] is NAME.KEY; a JSON member keeps its name as sent.
        for (const auto& [name, value] : values) {
            if (type != 2 && name.find_first_of("[]") != std::string::npos) std::abort();
        }
    } catch (const inkless::app::RequestError& e) {
        if (e.status() < 400 || e.status() > 499 || std::string_view(e.what()).empty())
            std::abort();
    }
    try {
        const auto fields = type == 3 ? inkless::app::read_label_query(body)
                                      : inkless::app::read_label_fields(kTypes[type], body);
        std::size_t text = 0, lines = 0;
        for (const auto& field : fields.elements) {
            if (field.kind == LabelField::Kind::text) {
                text += field.value.size();
                ++lines;
            } else if (field.value.empty()) {
                std::abort();  // an empty code or picture is left out
            }
            if (field.kind == LabelField::Kind::image &&
                field.value.size() > inkless::app::kMaxImageBytes) {
                std::abort();
            }
            if (field.kind != LabelField::Kind::image &&
                field.value.size() > inkless::kMaxLabelCodeBytes + inkless::kMaxLabelTextBytes) {
                std::abort();
            }
        }
        if (text > inkless::kMaxLabelTextBytes || lines > inkless::kMaxLabelLines) std::abort();
        if (fields.copies < 1 || fields.copies > inkless::kMaxLabelCopies) std::abort();
        if (fields.size) inkless::read_label_size(*fields.size);
        // Rows come alone (no count beside them), within the bounds, and every placeholder of
        // the texts and codes names a column.
        if (fields.rows) {
            if (fields.rows->rows.size() > inkless::kMaxCsvRows || fields.count != 1) std::abort();
            for (const auto& field : fields.elements) {
                if (field.kind == LabelField::Kind::image) continue;
                try {
                    inkless::fill_columns(inkless::fill_numbering(field.value, fields.start, ""),
                                          *fields.rows, fields.rows->rows.size() - 1);
                } catch (const inkless::LabelRequestError&) {
                    std::abort();
                }
            }
        }
    } catch (const inkless::app::RequestError& e) {
        if (e.status() < 400 || e.status() > 499 || std::string_view(e.what()).empty())
            std::abort();
    }
    return 0;
}
