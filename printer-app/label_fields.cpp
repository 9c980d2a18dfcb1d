/*
 * Reads a request's body or query into label fields or into plain named values. The content type
 * picks a reader for form, multipart or JSON data. The form and multipart readers know nothing of
 * labels: they pass each name and value to a sink, behind which a Collector builds a LabelFields
 * or a ValueCollector builds a list. Input that is refused leaves as a RequestError carrying an
 * HTTP status, and the library's LabelRequestErrors are turned into that type on the way. The
 * checks that need all the fields run when the Collector's result is fetched.
 */
#include "printer-app/label_fields.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <nlohmann/json.hpp>

namespace inkless::app {

RequestError::RequestError(int status, const std::string& message)
    : Error(message), _status(status) {}
RequestError::~RequestError() = default;

namespace {

constexpr int kBadRequest = 400;
constexpr int kTooLarge = 413;
constexpr int kUnsupportedType = 415;

std::string lower(std::string_view text) {
    std::string out(text);
    // The unsigned char parameter matters: tolower is undefined for the negative values a plain
    // char can have with bytes above 127.
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// application/x-www-form-urlencoded: '+' a space, %XX a byte.
std::string form_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two hex digits after the percent sign: %41 becomes 4 * 16 + 1 = 65, the
        // letter A. Anything else, such as a percent sign at the end, is kept as it stands.
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
                   hex_digit(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A CSV file as messages name it: the name its client gave it, without folders, or else what
// it is.
std::string csv_name(std::string_view file_name) {
    // Both kinds of slash count as folder separators. With neither present find_last_of gives
    // npos, and npos + 1 wraps to 0, which keeps the whole name.
    file_name = file_name.substr(file_name.find_last_of("/\\") + 1);
    if (file_name.empty()) return "the CSV file";
    std::size_t cut = std::min<std::size_t>(file_name.size(), 64);
    // Moves the cut back off UTF-8 continuation bytes, so that no character is split. If a
    // two-byte character sits at bytes 63 and 64, the cut goes from 64 to 63 and the character is
    // left out whole.
    while (cut < file_name.size() && cut > 0 &&
           (static_cast<unsigned char>(file_name[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return std::string(file_name.substr(0, cut));
}

// Collects the fields one at a time, in the order sent: the label's own as the library reads
// them, the page's here.
class Collector {
  public:
    // `file_name` is a multipart part's own, where it names one.
    void add(std::string_view name, std::string value, std::string_view file_name = {}) {
        if (name == "code_type") {
            // Held until code_data arrives, so the type must be sent before the data. With
            // code_type T and code_data 123 the label gets the barcode T:123; without a type it
            // gets qr:123.
            _code_type = std::move(value);
        } else if (name == "code_data") {
            if (!value.empty())
                label_field("barcode", (_code_type.empty() ? "qr" : _code_type) + ":" + value);
        } else if (name == "image") {
            add_image(std::move(value));
        } else if (name == "csv") {
            add_csv(value, file_name);
        } else if (name == "session") {
            // A longer session or action is cut, not refused.
            _fields.session = value.substr(0, 256);
        } else if (name == "action") {
            _fields.action = value.substr(0, 32);
        } else if (name == "MAX_FILE_SIZE") {
            // PAPPL's multipart forms carry it; the bound is ours.
        } else if (!label_field(name, std::move(value))) {
            // add_label_field returned false, so the name is neither one of the page's nor one of
            // the library's. The name is cut to 64 bytes to keep the message short.
            throw RequestError(kBadRequest,
                               "Unknown field \"" + std::string(name.substr(0, 64)) +
                                   "\": a label takes text, qr, barcode, image, csv, size, "
                                   "copies, count, start, font, font_size, bold, align, layout, "
                                   "code_text, frame and invert.");
        }
    }

    void add_image(std::string bytes) {
        if (bytes.size() > kMaxImageBytes) {
            throw RequestError(kTooLarge, "The image is larger than 8 MiB.");
        }
        label_field("image", std::move(bytes));
    }

    void add_csv(const std::string& bytes, std::string_view file_name) {
        if (bytes.empty()) return;  // the page's file field, left empty
        // An empty file has returned before this point, so blank file inputs do not count towards
        // the one file allowed.
        if (_fields.rows) throw RequestError(kBadRequest, "A label request takes one CSV file.");
        try {
            _fields.rows = read_csv(bytes, csv_name(file_name));
        } catch (const LabelRequestError& e) {
            throw RequestError(e.too_large() ? kTooLarge : kBadRequest,
                               std::string(e.what()) + ".");
        }
    }

    LabelFields& fields() {
        // The count, start and csv fields may come in any order, so they are checked together
        // here, after the last one. A reader of the result must come through this method. It may
        // be called more than once, as the JSON path does, because the checks change nothing.
        if (_fields.count > kMaxServedLabels) {
            throw RequestError(kTooLarge, "count is at most " + std::to_string(kMaxServedLabels) +
                                              " labels a request here.");
        }
        if (_fields.rows) check_columns();
        return _fields;
    }

  private:
    // A placeholder the CSV file has no column for fails every row alike: said once, before any
    // label is made.
    void check_columns() const {
        if (_fields.count > 1) {
            throw RequestError(kBadRequest,
                               "count numbers labels of its own; with csv each row is a label, "
                               "numbered from start.");
        }
        for (const LabelField& field : _fields.elements) {
            // An image's value is picture bytes, not text with placeholders.
            if (field.kind == LabelField::Kind::image) continue;
            try {
                // A trial run on the first row: the filled text is dropped, and what counts is
                // whether the call throws.
                fill_columns(fill_numbering(field.value, _fields.start, ""), *_fields.rows, 0);
            } catch (const LabelRequestError& e) {
                throw RequestError(kBadRequest, std::string(e.what()) + ".");
            }
        }
    }

    bool label_field(std::string_view name, std::string value) {
        try {
            // Errors of the library leave here as RequestErrors with a full stop added, and its
            // too_large() chooses between 413 and 400.
            return add_label_field(_fields, name, std::move(value));
        } catch (const LabelRequestError& e) {
            throw RequestError(e.too_large() ? kTooLarge : kBadRequest,
                               std::string(e.what()) + ".");
        }
    }

    LabelFields _fields;
    std::string _code_type;
};

// Each field of a body, by name and value, in the order sent; `file_name` is a multipart part's
// own, where it names one.
using FieldSink =
    std::function<void(std::string_view name, std::string value, std::string_view file_name)>;

void read_form(std::string_view body, const FieldSink& fields) {
    while (!body.empty()) {
        const auto amp = body.find('&');
        // The body is split at & and = before anything is decoded, so an escaped %26 or %3D stays
        // part of its value. The first = divides the pair: a=b=c is the name a with the value b=c.
        // A name without = gets an empty value.
        const std::string_view pair = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
        if (pair.empty()) continue;
        const auto equals = pair.find('=');
        const std::string name = form_decoded(pair.substr(0, equals));
        fields(name,
               equals == std::string_view::npos ? std::string()
                                                : form_decoded(pair.substr(equals + 1)),
               {});
    }
}

// A parameter of a header value (boundary=..., name="..."), unquoted; empty when absent.
std::string parameter(std::string_view header, std::string_view key) {
    // The search runs on a lowercase copy, so keys must be given in lowercase. Lowering works byte
    // by byte and keeps the length, so positions found in the copy hold in the header, from which
    // the value is taken with its case intact.
    const std::string lowered = lower(header);
    std::size_t at = 0;
    while ((at = lowered.find(key, at)) != std::string::npos) {
        // A match must begin a parameter. Looking for name would otherwise stop inside filename,
        // where the character before it is an e.
        const bool starts =
            at == 0 || lowered[at - 1] == ';' || lowered[at - 1] == ' ' || lowered[at - 1] == '\t';
        at += key.size();
        if (!starts || at >= header.size() || header[at] != '=') continue;
        std::string_view value = header.substr(at + 1);
        if (!value.empty() && value.front() == '"') {
            // A quoted value runs to the next quote and may hold semicolons; an unquoted one ends
            // at the first semicolon.
            value.remove_prefix(1);
            return std::string(value.substr(0, value.find('"')));
        }
        return std::string(trimmed(value.substr(0, value.find(';'))));
    }
    return {};
}

void read_multipart(std::string_view content_type, std::string_view body, const FieldSink& fields) {
    const std::string boundary = parameter(content_type, "boundary");
    if (boundary.empty() || boundary.size() > 200) {
        throw RequestError(kBadRequest, "A multipart body needs its boundary.");
    }
    const std::string delimiter = "--" + boundary;
    auto at = body.find(delimiter);
    if (at == std::string_view::npos) {
        throw RequestError(kBadRequest, "The multipart body holds no part.");
    }
    // Whatever stands before the first delimiter is skipped.
    body.remove_prefix(at + delimiter.size());
    const std::string next = "\r\n" + delimiter;
    while (true) {
        // At the top of each round the body begins just behind a delimiter: two dashes end the
        // message, a line break starts a part. Each break out of the loop leads to the refusal at
        // the end.
        if (body.starts_with("--")) return;  // the closing delimiter
        if (!body.starts_with("\r\n")) break;
        body.remove_prefix(2);
        const auto headers_end = body.find("\r\n\r\n");
        if (headers_end == std::string_view::npos) break;
        const std::string_view headers = body.substr(0, headers_end);
        body.remove_prefix(headers_end + 4);
        // The line break before a delimiter belongs to the delimiter. Searching for both together
        // keeps it out of the content, while a file's own final line break stays in.
        const auto end = body.find(next);
        if (end == std::string_view::npos) break;
        const std::string_view content = body.substr(0, end);
        body.remove_prefix(end + next.size());

        std::string name, file_name;
        for (std::size_t start = 0; start < headers.size();) {
            // The last header line has no line break behind it, so npos is brought down to the end
            // of the headers.
            const auto line_end = std::min(headers.find("\r\n", start), headers.size());
            const std::string_view line = headers.substr(start, line_end - start);
            // The header's name with its colon is 20 characters long, which is also where its
            // parameters start below.
            if (lower(line.substr(0, 20)) == "content-disposition:") {
                name = parameter(line.substr(20), "name");
                file_name = parameter(line.substr(20), "filename");
            }
            start = line_end + 2;
        }
        if (name.empty()) throw RequestError(kBadRequest, "A part of the body has no name.");
        fields(name, std::string(content), file_name);
    }
    throw RequestError(kBadRequest, "The multipart body is cut short or malformed.");
}

void read_json(std::string_view body, Collector& fields) {
    try {
        read_label_json(body, "The JSON body", [&](const std::string& name, std::string value) {
            if (name == "image") {
                fields.add_image(std::move(value));
            } else {
                // No file name is passed on here, so a refusal of CSV data sent in JSON calls it
                // "the CSV file".
                fields.add(name, std::move(value));
            }
        });
    } catch (const LabelRequestError& e) {
        // The reader's own refusals; the fields' are RequestErrors already.
        throw RequestError(e.too_large() ? kTooLarge : kBadRequest, std::string(e.what()) + ".");
    }
    fields.fields().json = true;
}

}  // namespace

void PixelBudget::take(std::uint64_t width, std::uint64_t height) {
    // Each side below the bound first, so that the product cannot wrap.
    if (width > kMaxRequestPixels || height > kMaxRequestPixels ||
        width * height > kMaxRequestPixels - _taken) {
        throw RequestError(kTooLarge,
                           "The pictures have more than 16 million pixels together: a label "
                           "takes a few thousand dots a side.");
    }
    // Charged after the check has passed, so a refused picture costs nothing and the total stays
    // within the bound, which keeps the subtraction above from wrapping.
    _taken += width * height;
}

LabelFields read_label_fields(std::string_view content_type, std::string_view body) {
    if (body.size() > kMaxLabelBody) {
        throw RequestError(kTooLarge, "The request is larger than 12 MiB.");
    }
    // Parameters are cut off and case is ignored for the comparison. The multipart reader gets the
    // original header, because a boundary is case-sensitive.
    const std::string type = lower(trimmed(content_type.substr(0, content_type.find(';'))));
    Collector fields;
    const FieldSink add = [&fields](std::string_view name, std::string value,
                                    std::string_view file_name) {
        fields.add(name, std::move(value), file_name);
    };
    if (type == "application/x-www-form-urlencoded") {
        read_form(body, add);
    } else if (type == "multipart/form-data") {
        read_multipart(content_type, body, add);
    } else if (type == "application/json") {
        read_json(body, fields);
    } else {
        throw RequestError(kUnsupportedType,
                           "A label request is form-encoded, multipart/form-data or "
                           "application/json.");
    }
    // fields() runs the final checks and returns a reference to a member, so the explicit move is
    // needed to avoid copying the images and rows.
    return std::move(fields.fields());
}

LabelFields read_label_query(std::string_view query) {
    Collector fields;
    read_form(query, [&fields](std::string_view name, std::string value, std::string_view) {
        fields.add(name, std::move(value));
    });
    return std::move(fields.fields());
}

namespace {

// Collects named values within their bounds.
class ValueCollector {
  public:
    void add(std::string name, std::string value) {
        // Checked before adding, so exactly kMaxNamedValues values are still accepted. Nested JSON
        // values count one by one.
        if (_values.size() >= kMaxNamedValues) {
            throw RequestError(kTooLarge, "The request holds more than " +
                                              std::to_string(kMaxNamedValues) + " values.");
        }
        _values.emplace_back(std::move(name), std::move(value));
    }
    // A form's NAME[KEY][KEY2] as NAME.KEY.KEY2, the name PHP and Rails give a nested value.
    void add_form(std::string_view name, std::string value) {
        std::string dotted;
        for (const char c : name) {
            // An opening bracket becomes a dot and a closing one is dropped: guest[0][name] turns
            // into guest.0.name, the same name add_json gives to that place in a document.
            if (c == '[') {
                dotted += '.';
            } else if (c != ']') {
                dotted += c;
            }
        }
        add(std::move(dotted), std::move(value));
    }
    void add_json(const std::string& name, const nlohmann::ordered_json& value) {
        // Walks the document and adds one value per leaf: {"a":{"b":[1,true]}} gives a.b.0 as 1
        // and a.b.1 as true. A null becomes an empty text, while an empty object or array adds
        // nothing. The recursion goes as deep as the document, which read_named_values bounds
        // while parsing.
        if (value.is_object()) {
            for (const auto& [key, member] : value.items())
                add_json(name.empty() ? key : name + "." + key, member);
        } else if (value.is_array()) {
            std::size_t index = 0;
            for (const auto& item : value) add_json(name + "." + std::to_string(index++), item);
        } else if (value.is_string()) {
            // Taken as the string itself, since dump() would add quotes and escapes.
            add(name, value.get<std::string>());
        } else if (value.is_null()) {
            add(name, "");
        } else {
            add(name, value.dump());
        }
    }
    NamedValues& values() { return _values; }

  private:
    NamedValues _values;
};

}  // namespace

NamedValues read_named_values(std::string_view content_type, std::string_view body) {
    if (body.size() > kMaxLabelBody) {
        throw RequestError(kTooLarge, "The request is larger than 12 MiB.");
    }
    const std::string type = lower(trimmed(content_type.substr(0, content_type.find(';'))));
    ValueCollector values;
    const FieldSink add = [&values](std::string_view name, std::string value, std::string_view) {
        values.add_form(name, std::move(value));
    };
    if (type == "application/x-www-form-urlencoded") {
        read_form(body, add);
    } else if (type == "multipart/form-data") {
        read_multipart(content_type, body, add);
    } else if (type == "application/json") {
        // The ordered type keeps members as they were sent; the plain json type would sort them by
        // name.
        nlohmann::ordered_json document;
        // Refused as it is read, before a deep document is built.
        const auto bounded = [](int depth, nlohmann::ordered_json::parse_event_t,
                                nlohmann::ordered_json&) {
            if (static_cast<std::size_t>(depth) > kMaxValueDepth) {
                throw RequestError(kBadRequest, "The JSON body nests deeper than " +
                                                    std::to_string(kMaxValueDepth) + " levels.");
            }
            return true;
        };
        try {
            // A RequestError thrown by the depth check passes the handler below, which takes the
            // JSON library's own exceptions.
            document = nlohmann::ordered_json::parse(body, bounded);
        } catch (const nlohmann::json::exception& e) {
            throw RequestError(kBadRequest,
                               std::string("The JSON body cannot be read: ") + e.what());
        }
        // Values at the top need names: an array here would yield names such as .0.
        if (!document.is_object()) {
            throw RequestError(kBadRequest, "The JSON body is an object of values by name.");
        }
        values.add_json("", document);
    } else if (!body.empty()) {
        // An empty body of some other type, or of none, is let through and gives an empty list.
        throw RequestError(kUnsupportedType,
                           "Values are sent form-encoded, as multipart/form-data or as "
                           "application/json.");
    }
    return std::move(values.values());
}

NamedValues read_named_query(std::string_view query) {
    ValueCollector values;
    read_form(query, [&values](std::string_view name, std::string value, std::string_view) {
        // Query names follow the same bracket rule as form bodies, so a value has one name
        // whichever way it is sent.
        values.add_form(name, std::move(value));
    });
    return std::move(values.values());
}

}  // namespace inkless::app
