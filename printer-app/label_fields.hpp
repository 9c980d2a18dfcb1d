// The fields of a label request, as the "New label" page and programs send them: a form-encoded
// or multipart body, a JSON body, or a query. Every byte comes from a client, so each field is
// bounded and checked here, and anything that cannot be read is a RequestError saying why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inkless/inkless.hpp"

namespace inkless::app {

// A request that cannot be served as sent: `status()` is the HTTP status to answer (4xx) and
// the message says what to change.
class RequestError : public Error {
  public:
    RequestError(int status, const std::string& message);
    ~RequestError() override;
    int status() const { return _status; }

  private:
    int _status;
};

// What a client may send.
inline constexpr std::size_t kMaxLabelBody = 12 << 20;  // a 8 MiB image, base64 in JSON
inline constexpr std::size_t kMaxImageBytes = kMaxLabelImageBytes;
// The pictures of one request together, counted before any is decoded: a label is at most a
// few thousand dots a side, so this leaves a picture of 4000 x 4000 room and refuses the
// requests whose decoding alone would take gigabytes.
inline constexpr std::uint64_t kMaxRequestPixels = 16'000'000;
// Labels of one request here: a server makes a numbered request's labels at once, each held
// until all are checked.
inline constexpr int kMaxServedLabels = 100;

using LabelField = LabelRequest::Element;

// A request's label fields, and the page's own.
struct LabelFields : LabelRequest {
    std::string session;  // the page's form value; programs send none
    std::string action;   // the page's button: "preview" or "print"
    bool json = false;    // sent as JSON
    // A CSV file's rows, one label each: its {column}s in the texts and codes take the row's
    // values, {n} its number from `start`.
    std::optional<CsvTable> rows;
};

// The pixels a request's pictures take, each counted as its file declares its size.
class PixelBudget {
  public:
    // Counts a picture of `width` x `height`; a RequestError (413) naming the bound when the
    // request's pictures pass kMaxRequestPixels together.
    void take(std::uint64_t width, std::uint64_t height);
    std::uint64_t taken() const { return _taken; }

  private:
    std::uint64_t _taken = 0;
};

// Reads a request body whose Content-Type is `content_type`: application/x-www-form-urlencoded,
// multipart/form-data or application/json. Field names are a label request's (add_label_field:
// text, qr, barcode TYPE:DATA, image, size WxH, copies, count, start, font, font_size, bold,
// align, layout, code_text, frame, invert), csv (a CSV file, read by read_csv: a label a row,
// without a count) and the page's own (code_type with code_data, session, action); an unknown
// field is refused, a count of more than 100 labels, and a {column} the CSV file has not.
LabelFields read_label_fields(std::string_view content_type, std::string_view body);

// Reads the fields of a query ("text=Hello&qr=..."), form-encoded.
LabelFields read_label_query(std::string_view query);

// A request's values as programs post their own fields, whatever their names, in the order sent:
// a form-encoded or multipart body's fields (NAME[KEY] read as NAME.KEY), a JSON object's
// members (a nested object's as NAME.KEY, an array's items as NAME.0, NAME.1 ...; numbers and
// booleans as JSON writes them, null as empty). A RequestError when the body cannot be read, or
// holds more than kMaxNamedValues values or nests deeper than kMaxValueDepth.
using NamedValues = std::vector<std::pair<std::string, std::string>>;
inline constexpr std::size_t kMaxNamedValues = 4096;
inline constexpr std::size_t kMaxValueDepth = 16;
NamedValues read_named_values(std::string_view content_type, std::string_view body);

// The values of a query ("template=asset&tag=A-12"), form-encoded.
NamedValues read_named_query(std::string_view query);

}  // namespace inkless::app
