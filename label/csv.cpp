// Rows of a CSV file for a batch of labels, read within bounds, and the {column} placeholders
// that take a row's values.
#include <glib.h>

#include <algorithm>
#include <string>

#include "inkless/inkless.hpp"
#include "label/placeholders.hpp"

namespace inkless {

namespace {

// The file's name, the line when there is one, and what is wrong.
[[noreturn]] void refuse(const std::string& name, std::size_t line, const std::string& why,
                         bool too_large = false) {
    // A line of 0 stands for the file as a whole and is left out of the message.
    throw LabelRequestError(
        name + (line ? ": line " + std::to_string(line) : std::string()) + ": " + why, too_large);
}

// Reads the records of a CSV text one character at a time, counting lines as it goes.
class Reader {
  public:
    Reader(std::string_view bytes, std::string name) : _bytes(bytes) {
        _table.name = std::move(name);
    }

    // Runs once, on a temporary, since the table is moved out. The last record may lack a line
    // end, so end_record is called once more; after a final line end it finds a blank line and
    // does nothing.
    CsvTable read() && {
        for (_at = 0; _at < _bytes.size(); ++_at) take(_bytes[_at]);
        if (_quoted) refuse(_table.name, _record_line, "a quoted field is not closed");
        end_record();
        if (_table.header.empty()) refuse(_table.name, 0, "no header row naming the columns");
        if (_table.rows.empty()) refuse(_table.name, 0, "no rows below its header");
        return std::move(_table);
    }

  private:
    char next() const { return _at + 1 < _bytes.size() ? _bytes[_at + 1] : '\0'; }

    void take(char c) {
        // The record's line follows the count until its first character, then stays, so a record
        // with line breaks inside quotes is reported at the line it starts on.
        if (_blank_line) _record_line = _line;
        if (_quoted) {
            // A doubled quote is tested before a closing one: "a""b" gives a"b, and the extra step
            // skips the second quote.
            if (c == '"' && next() == '"') {
                add('"');
                ++_at;
            } else if (c == '"') {
                _quoted = false;
                _closed = true;
            } else {
                if (c == '\n') ++_line;
                add(c);
            }
            return;
        }
        // The CR of a CR LF pair is passed over, so that the pair ends one record and counts one
        // line; a lone CR ends a record too.
        if (c == '\r' && next() == '\n') return;
        if (c == '\n' || c == '\r') {
            end_record();
            ++_line;
            return;
        }
        // From here the line holds something, if only a comma: a line of one comma is a record of
        // two empty fields.
        _blank_line = false;
        if (c == ',') {
            end_field();
        } else if (_closed) {
            refuse(_table.name, _line, "text after a quoted field's closing quote");
        } else if (c == '"' && !_in_field) {
            _quoted = true;
            _in_field = true;
        } else if (c == '"') {
            refuse(_table.name, _line, "a quote inside a field that does not start with one");
        } else {
            _in_field = true;
            add(c);
        }
    }

    void add(char c) {
        // Tested before the byte goes in: a field of exactly the limit passes, and no longer one
        // is held.
        if (_field.size() == kMaxCsvFieldBytes) {
            refuse(_table.name, _record_line,
                   "a field longer than " + std::to_string(kMaxCsvFieldBytes) +
                       " bytes, more than any text or code of a label holds",
                   true);
        }
        _field += c;
    }

    void end_field() {
        _record.push_back(std::move(_field));
        _field.clear();
        _in_field = _closed = false;
        if (_record.size() > kMaxCsvColumns) {
            refuse(_table.name, _record_line,
                   "more than " + std::to_string(kMaxCsvColumns) + " columns", true);
        }
    }

    void end_record() {
        if (_blank_line) return;  // empty lines between rows are skipped
        // The last field has no comma after it to end it.
        end_field();
        // end_field has just added a field, so a header once taken is not empty, which tells the
        // rows from it.
        if (_table.header.empty()) {
            _table.header = std::move(_record);
        } else {
            // Equal widths let fill_columns use a header position as an index into a row.
            if (_record.size() != _table.header.size()) {
                refuse(_table.name, _record_line,
                       "has " + std::to_string(_record.size()) + " fields where the header has " +
                           std::to_string(_table.header.size()));
            }
            if (_table.rows.size() == kMaxCsvRows) {
                refuse(_table.name, _record_line,
                       "more than " + std::to_string(kMaxCsvRows) + " labels in one file", true);
            }
            _table.rows.push_back(std::move(_record));
            _table.lines.push_back(_record_line);
        }
        _record.clear();
        _blank_line = true;
    }

    std::string_view _bytes;
    std::size_t _at = 0;
    CsvTable _table;
    std::vector<std::string> _record;
    std::string _field;
    // _closed holds from a field's closing quote to the field's end, _blank_line until the
    // record's first character.
    bool _quoted = false, _in_field = false, _closed = false, _blank_line = true;
    std::size_t _line = 1, _record_line = 1;
};

}  // namespace

CsvTable read_csv(std::string_view bytes, std::string name) {
    // The size comes first, so that an oversized text is not scanned.
    if (bytes.size() > kMaxCsvBytes) {
        refuse(name, 0, "larger than " + std::to_string(kMaxCsvBytes >> 20) + " MiB", true);
    }
    // Left in place, the mark would become part of the first column's name.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);  // a spreadsheet's byte order mark
    if (!g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) {
        refuse(name, 0, "not UTF-8 text");
    }
    return Reader(bytes, std::move(name)).read();
}

// Goes through the text once, piece by piece. A row's value is appended and not read again, so
// braces in it stay as they are. Names match the header exactly, the first of equal ones; a row
// past the end throws std::out_of_range once a name is filled.
std::string fill_columns(const std::string& text, const CsvTable& table, std::size_t row) {
    const auto value_of = [&](std::string_view name) -> const std::string& {
        const auto column = std::ranges::find(table.header, name);
        if (column == table.header.end()) {
            std::string columns;
            for (const auto& h : table.header) columns += (columns.empty() ? "" : ", ") + h;
            throw LabelRequestError(table.name + " has no column \"" + std::string(name) +
                                        "\" (its columns: " + columns + ")",
                                    false);
        }
        return table.rows.at(row)[static_cast<std::size_t>(column - table.header.begin())];
    };
    std::string out;
    label::read_placeholders(text, [&](const label::Piece& piece) {
        using Kind = label::Piece::Kind;
        switch (piece.kind) {
            case Kind::literal:
            case Kind::brace:
                out += piece.text;
                break;
            case Kind::numbering:  // filled before the row's values, or left as written
                out += '{';
                out += piece.text;
                out += '}';
                break;
            case Kind::name:
                out += value_of(piece.text);
                break;
            case Kind::stray:
                // An unclosed brace is shown with the whole text, a closed one by itself.
                if (!piece.closed) {
                    throw LabelRequestError(
                        "\"" + text + "\": a { without its }: write {{ for a brace", false);
                }
                throw LabelRequestError("\"" + std::string(piece.text) +
                                            "\" is no placeholder: a name is a letter or _, then "
                                            "letters, digits, _, . or -",
                                        false);
        }
    });
    return out;
}

}  // namespace inkless
