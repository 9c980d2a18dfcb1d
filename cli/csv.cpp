/*
 * Reads a whole CSV file into a table and fills placeholders from its rows. read_csv takes the
 * bytes from read_bounded, checks them as UTF-8 once, then walks them one character at a time, and
 * its end_record files each finished record as the header or a row. fill_placeholders finds a
 * name's index in the header and takes the field at that index, so the row it is given must be as
 * wide as the header, which end_record ensures for the table's rows.
 */
#include "cli/csv.hpp"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "cli/link.hpp"

namespace inkless::cli {

namespace {

// Lines count from 1, so a `line` of 0 means the fault lies with the file as a whole and no line
// is named.
[[noreturn]] void refuse(const std::string& path, std::size_t line, const std::string& why) {
    throw UsageError(path + (line ? ": line " + std::to_string(line) : std::string()) + ": " + why);
}

std::string read_bounded(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) refuse(path, 0, std::strerror(errno));
    std::string bytes;
    char chunk[65536];
    // The last, short read sets the stream's fail state but still delivers bytes, which gcount()
    // reports: 70000 bytes arrive as 65536 and then 4464. Without that test the tail would be
    // lost.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > kMaxCsvBytes) {
            refuse(path, 0, "larger than " + std::to_string(kMaxCsvBytes >> 20) + " MiB");
        }
    }
    if (in.bad()) refuse(path, 0, "could not be read");
    return bytes;
}

}  // namespace

CsvTable read_csv(const std::string& path) {
    std::string bytes = read_bounded(path);
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);  // a spreadsheet's byte order mark
    if (!g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) {
        refuse(path, 0, "not UTF-8 text");
    }

    CsvTable table;
    std::vector<std::string> record;
    std::string field;
    // `closed` holds from a closing quote to the next comma or line end, the only things that may
    // follow it. `in_field` tells an opening quote from a stray one, and `blank_line` holds until
    // a record's first character.
    bool quoted = false, in_field = false, closed = false, blank_line = true;
    std::size_t line = 1, record_line = 1;
    const auto end_record = [&] {
        if (blank_line) return;  // empty lines between rows are skipped
        record.push_back(std::move(field));
        field.clear();
        // A filed record has at least one field, so the header is empty only until the first
        // record is stored.
        if (table.header.empty()) {
            table.header = std::move(record);
        } else {
            if (record.size() != table.header.size()) {
                refuse(path, record_line,
                       "has " + std::to_string(record.size()) + " fields where the header has " +
                           std::to_string(table.header.size()));
            }
            if (table.rows.size() == kMaxCsvRows) {
                refuse(path, record_line,
                       "more than " + std::to_string(kMaxCsvRows) + " labels in one file");
            }
            table.rows.push_back(std::move(record));
            table.lines.push_back(record_line);
        }
        record.clear();
        blank_line = true;
        in_field = closed = false;
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (blank_line) record_line = line;
        if (quoted) {
            if (c == '"' && i + 1 < bytes.size() && bytes[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
                closed = true;
            } else {
                if (c == '\n') ++line;
                field += c;
            }
            continue;
        }
        // Skips the CR of a CRLF so that the LF alone ends the record and the line is counted
        // once.
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        if (c == '\n' || c == '\r') {
            end_record();
            ++line;
            continue;
        }
        blank_line = false;
        if (c == ',') {
            record.push_back(std::move(field));
            field.clear();
            in_field = closed = false;
            // The field after this comma is not stored yet: 100 columns have 99 commas and pass,
            // while a 100th comma announces column 101.
            if (record.size() >= kMaxCsvColumns) {
                refuse(path, line, "more than " + std::to_string(kMaxCsvColumns) + " columns");
            }
        } else if (closed) {
            refuse(path, line, "text after a quoted field's closing quote");
        } else if (c == '"' && !in_field) {
            quoted = true;
            in_field = true;
        } else if (c == '"') {
            refuse(path, line, "a quote inside a field that does not start with one");
        } else {
            in_field = true;
            field += c;
        }
    }
    if (quoted) refuse(path, record_line, "a quoted field is not closed");
    // Files a last record that has no line end; after a final line end `blank_line` is set and
    // this does nothing.
    end_record();
    if (table.header.empty()) refuse(path, 0, "no header row naming the columns");
    if (table.rows.empty()) refuse(path, 0, "no rows below its header");
    return table;
}

std::string fill_placeholders(const std::string& text, const CsvTable& table,
                              const std::vector<std::string>& row, const std::string& path) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Doubled braces go first, so with name = Flour "{{{name}}}" gives "{Flour}": a brace, the
        // value, a brace.
        if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
            out += c;
            ++i;
            continue;
        }
        if (c != '{') {
            out += c;
            continue;
        }
        const auto close = text.find('}', i);
        if (close == std::string::npos) {
            throw UsageError("\"" + text + "\": a { without its }: write {{ for a brace");
        }
        const std::string name = text.substr(i + 1, close - i - 1);
        const auto column = std::ranges::find(table.header, name);
        if (column == table.header.end()) {
            std::string columns;
            for (const auto& h : table.header) columns += (columns.empty() ? "" : ", ") + h;
            throw UsageError(path + " has no column \"" + name + "\" (its columns: " + columns +
                             ")");
        }
        out += row[static_cast<std::size_t>(column - table.header.begin())];
        // Resumes after the closing brace without scanning the value, so braces in a cell stay as
        // they are.
        i = close;
    }
    return out;
}

}  // namespace inkless::cli
