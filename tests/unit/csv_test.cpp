// CSV files read into a batch's rows: the format as spreadsheets write it, the line each row
// begins on, every bound with its message, and the {column} placeholders a row fills.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "inkless/inkless.hpp"
#include "tests/support/case_name.hpp"

namespace inkless {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// A CSV with a one-column header and `count` rows below it. Row i stands on line i + 2, so the
// last row is on line `count` + 1.
std::string rows_of(std::size_t count) {
    std::string text = "n\n";
    for (std::size_t i = 0; i < count; ++i) text += std::to_string(i) + "\n";
    return text;
}

// The same line serves as header and as the only row, so both have `count` fields and the column
// names 0, 1, 2 and so on are all different. With a count of 3 the text is "0,1,2" twice.
std::string columns_of(std::size_t count) {
    std::string line;
    for (std::size_t i = 0; i < count; ++i) line += (i ? "," : "") + std::to_string(i);
    return line + "\n" + line + "\n";
}

struct Read {
    const char* name;
    std::string text;
    std::vector<std::string> header;
    Rows rows;
    // Parallel to `rows`: the line each row begins on, counted from 1 with the header's line
    // included.
    std::vector<std::size_t> lines;
};

class CsvRead : public ::testing::TestWithParam<Read> {};

TEST_P(CsvRead, GivesTheRowsAndTheirLines) {
    const auto& c = GetParam();
    const CsvTable table = read_csv(c.text, "boxes.csv");
    EXPECT_EQ(table.name, "boxes.csv");
    EXPECT_EQ(table.header, c.header);
    EXPECT_EQ(table.rows, c.rows);
    EXPECT_EQ(table.lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Csv, CsvRead,
    ::testing::Values(
        Read{"plain",
             "name,code\nScrews,S1\nNuts,N2\n",
             {"name", "code"},
             Rows{{"Screws", "S1"}, {"Nuts", "N2"}},
             {2, 3}},
        Read{"crlf_and_no_last_newline",
             "name,code\r\nScrews,S1\r\nNuts,N2",
             {"name", "code"},
             Rows{{"Screws", "S1"}, {"Nuts", "N2"}},
             {2, 3}},
        Read{"quoted_comma_and_doubled_quote",
             "name,note\n\"M3, steel\",\"a \"\"big\"\" one\"\n",
             {"name", "note"},
             Rows{{"M3, steel", "a \"big\" one"}},
             {2}},
        // A row begins on the line after every line a quoted field of the row before spans.
        Read{"a_field_across_lines_counts_them",
             "name,code\n\"Screws\r\nM3\nsteel\",S1\nNuts,N2\n",
             {"name", "code"},
             Rows{{"Screws\r\nM3\nsteel", "S1"}, {"Nuts", "N2"}},
             {2, 5}},
        Read{"empty_lines_skipped",
             "name\n\nScrews\n\r\n\nNuts\n",
             {"name"},
             Rows{{"Screws"}, {"Nuts"}},
             {3, 6}},
        Read{"byte_order_mark_left_out",
             "\xEF\xBB\xBFname\nScrews\n",
             {"name"},
             Rows{{"Screws"}},
             {2}},
        Read{"empty_fields",
             "a,b,c\n,,\n\"\",x,\n",
             {"a", "b", "c"},
             Rows{{"", "", ""}, {"", "x", ""}},
             {2, 3}},
        Read{"old_mac_line_ends",
             "name\rScrews\rNuts\r",
             {"name"},
             Rows{{"Screws"}, {"Nuts"}},
             {2, 3}},
        Read{"a_field_at_its_bound",
             "name\n" + std::string(kMaxCsvFieldBytes, 'x') + "\n",
             {"name"},
             Rows{{std::string(kMaxCsvFieldBytes, 'x')}},
             {2}}),
    testing::CaseName());

// The bounds are inclusive: a file exactly at them is read. The `CsvRefused` cases one past each
// bound check the other side.
TEST(Csv, ReadsAsManyRowsAndColumnsAsItsBounds) {
    const CsvTable rows = read_csv(rows_of(kMaxCsvRows), "rows.csv");
    EXPECT_EQ(rows.rows.size(), kMaxCsvRows);
    EXPECT_EQ(rows.lines.back(), kMaxCsvRows + 1);
    const CsvTable columns = read_csv(columns_of(kMaxCsvColumns), "columns.csv");
    EXPECT_EQ(columns.header.size(), kMaxCsvColumns);
    EXPECT_EQ(columns.rows.front().size(), kMaxCsvColumns);
}

struct Refused {
    const char* name;
    std::string text;
    // It must match the whole message, so a character special to regular expressions needs
    // escaping to be taken literally.
    std::string message;  // a regular expression
    bool too_large;
};

class CsvRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(CsvRefused, SaysWhereAndWhy) {
    const auto& c = GetParam();
    try {
        read_csv(c.text, "boxes.csv");
        // Reached only when the text was read without an error, which fails the case.
        ADD_FAILURE() << "read";
    } catch (const LabelRequestError& e) {
        EXPECT_TRUE(std::regex_match(e.what(), std::regex(c.message)))
            << e.what() << "\n  expected: " << c.message;
        EXPECT_EQ(e.too_large(), c.too_large);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Csv, CsvRefused,
    ::testing::Values(
        Refused{"empty", "", "boxes.csv: no header row naming the columns", false},
        Refused{"header_alone", "name,code\n\n", "boxes.csv: no rows below its header", false},
        Refused{"not_utf8", "name\n\xff\xfe\n", "boxes.csv: not UTF-8 text", false},
        Refused{"quote_not_closed", "name\nScrews\n\"Nuts\nBolts\n",
                "boxes.csv: line 3: a quoted field is not closed", false},
        Refused{"text_after_closing_quote", "name\n\"Screws\"M3\n",
                "boxes.csv: line 2: text after a quoted field's closing quote", false},
        Refused{"quote_inside_a_field", "name\nM3 \"steel\"\n",
                "boxes.csv: line 2: a quote inside a field that does not start with one", false},
        Refused{"ragged_row", "name,code\nScrews,S1\nNuts\n",
                "boxes.csv: line 3: has 1 fields where the header has 2", false},
        Refused{"ragged_after_a_field_across_lines", "name,code\n\"a\nb\",S1\nNuts,N2,x\n",
                "boxes.csv: line 4: has 3 fields where the header has 2", false},
        Refused{"a_row_past_the_bound", rows_of(kMaxCsvRows + 1),
                "boxes.csv: line 1002: more than 1000 labels in one file", true},
        Refused{"a_column_past_the_bound", columns_of(kMaxCsvColumns + 1),
                "boxes.csv: line 1: more than 100 columns", true},
        Refused{"a_field_past_the_bound",
                "name\nScrews\n\"" + std::string(kMaxCsvFieldBytes + 1, 'x') + "\"\n",
                "boxes.csv: line 3: a field longer than 3000 bytes, more than any text or code "
                "of a label holds",
                true},
        Refused{"bytes_past_the_bound", "name\n" + std::string(kMaxCsvBytes, 'x') + "\n",
                "boxes.csv: larger than 4 MiB", true}),
    testing::CaseName());

struct Fill {
    const char* name;
    std::string text;
    // Compared exactly when the fill succeeds, but used as a pattern for the whole message when
    // `refused` is set.
    std::string filled;  // or the message, a regular expression
    bool refused;
};

class CsvFill : public ::testing::TestWithParam<Fill> {};

TEST_P(CsvFill, TakesTheRowsValues) {
    const auto& c = GetParam();
    const CsvTable table = read_csv("name,code\nScrews,S1\nNuts,N2\n", "boxes.csv");
    try {
        // Rows are indexed from 0 without the header, so 1 is the Nuts row. Using the second row
        // shows up a fill that always takes the first.
        EXPECT_EQ(fill_columns(c.text, table, 1), c.filled);
        // Fails a case that expected a refusal but got a text back.
        EXPECT_FALSE(c.refused);
    } catch (const LabelRequestError& e) {
        EXPECT_TRUE(c.refused) << e.what();
        EXPECT_TRUE(std::regex_match(e.what(), std::regex(c.filled)))
            << e.what() << "\n  expected: " << c.filled;
    }
}

// A doubled brace becomes a single one and is not read again as a placeholder: "{{name}}" gives
// "{name}", while the plain "{name}" after it gives "Nuts". Braces are not treated alike: a lone
// "}" is kept, but a "{" left open is refused, unlike in `fill_numbering`, which leaves "a {n" as
// it is.
INSTANTIATE_TEST_SUITE_P(
    Csv, CsvFill,
    ::testing::Values(Fill{"columns", "{name} ({code})", "Nuts (N2)", false},
                      Fill{"none", "Plain", "Plain", false},
                      Fill{"escaped_braces", "{{name}} }} {name}", "{name} } Nuts", false},
                      Fill{"lone_closing_brace_kept", "a } b", "a } b", false},
                      Fill{"missing_column", "{nmae}",
                           "boxes.csv has no column \"nmae\" \\(its columns: name, code\\)", true},
                      Fill{"brace_left_open", "{name",
                           "\"\\{name\": a \\{ without its \\}: write \\{\\{ for a brace", true}),
    testing::CaseName());

}  // namespace
}  // namespace inkless
