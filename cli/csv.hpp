// Rows of a CSV file (RFC 4180: quoted fields, doubled quotes, CRLF or LF), read with bounds, and
// the {column} placeholders that take a row's values.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace inkless::cli {

struct CsvTable {
    std::vector<std::string> header;             // the first row: the columns' names
    std::vector<std::vector<std::string>> rows;  // every later row, as many fields as the header
    std::vector<std::size_t> lines;  // the file's line each row begins on, counted from 1
};

// Bounds that keep a mistaken or hostile file from filling memory.
constexpr std::size_t kMaxCsvBytes = 4 << 20;
constexpr std::size_t kMaxCsvRows = 1000;
constexpr std::size_t kMaxCsvColumns = 100;

// UsageError naming the file (and its line) when it cannot be read, is not UTF-8, breaks the
// format, has rows of another width than its header, or exceeds a bound.
CsvTable read_csv(const std::string& path);

// `text` with each {column} replaced by `row`'s value of that column; {{ and }} stand for
// { and }. UsageError for a column the table does not have or a brace left open.
std::string fill_placeholders(const std::string& text, const CsvTable& table,
                              const std::vector<std::string>& row, const std::string& path);

}  // namespace inkless::cli
