// inkless-label --template end to end: a template file filled from a CSV file's rows and --set,
// its labels written as PNG files and their codes read back; and every refusal of a template,
// a value or an option beside it, with its message and nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/support/case_name.hpp"
#include "tests/support/images.hpp"
#include "tests/support/process.hpp"
#include "tests/support/read_codes.hpp"

namespace inkless {
namespace {

using testing::Pixels;
using testing::TempDir;

// Binary mode keeps line ends as given, so the CSV line counts the tests expect hold on any
// platform. The stream is a temporary, closed and flushed at the end of the statement, before the
// command is run on the file.
void write_file(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Reads through the stream buffer, which skips no white space, and in binary mode, so a PNG's
// bytes come back unchanged. A file that cannot be opened gives an empty string.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Packs three bytes at a time into 24 bits and writes them as four digits of 6 bits, high bits
// first. A last group of one or two bytes is filled up with zero bits and its missing digits
// become "=": "Ma" gives "TWE=", "M" gives "TQ==", and an empty input gives an empty string.
std::string base64(const std::string& bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The cast matters for bytes from 0x80 up: where char is signed they would widen to
        // negative numbers, whose set high bits would spill over the rest of the group.
        unsigned group = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        // The third digit holds the low 4 bits of the second byte and the top 2 of the third, so
        // it is padding when there is no second byte; the fourth needs the third byte.
        out += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
    }
    return out;
}

Pixels pixels_of(const std::filesystem::path& png) {
    return testing::read_pixels(Image::load(png.string()));
}

std::vector<std::string> codes_in(const std::filesystem::path& png) {
    return testing::read_codes(pixels_of(png));
}

// Counts the folder's own entries, not those of subfolders, adding each comparison as 0 or 1. The
// match is exact: a label written to a name without ".png" is not counted.
std::size_t pngs_in(const std::filesystem::path& dir) {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        n += entry.path().extension() == ".png";
    }
    return n;
}

// A folder with an asset template, its CSV file, and the command run on them.
class Template : public ::testing::Test {
  protected:
    // gtest builds a new fixture for each test and calls this before its body, for the
    // parameterized refusals below too. The CSV has a column, room, that the template has no
    // placeholder for, so the tests that use it also show that a spare column is no error.
    void SetUp() override {
        write_file(dir / "asset.json",
                   R"({"size": "50x30", "qr": "https://example.org/asset/{tag}",
                       "text": ["{name}", "Asset {tag}"]})");
        // A quoted field of two lines: the row after it begins on line 5.
        write_file(dir / "assets.csv",
                   "tag,name,room\nA-1,Drill,Shop\nA-2,\"Saw,\nlarge\",Shop\nA-3,Ladder,Hall\n");
    }
    // Puts the folder's path in place of "{dir}", at most once in an argument, then the command's
    // path in front. Other braces go through as they are, which the test of a value holding "{n}}"
    // relies on. The arguments are taken by value because they are changed here.
    testing::RunResult run(std::vector<std::string> args) {
        for (auto& arg : args) {
            const auto at = arg.find("{dir}");
            if (at != std::string::npos) arg.replace(at, 5, dir.path().string());
        }
        args.insert(args.begin(), INKLESS_LABEL_CLI_PATH);
        return testing::run(args, std::chrono::seconds(60));
    }
    TempDir dir;
};

TEST_F(Template, EachCsvRowItsOwnLabelInOrder) {
    const auto result = run({"--model", "b21", "--template", "{dir}/asset.json", "--csv",
                             "{dir}/assets.csv", "--output", "{dir}/a.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // Three files for three rows: the line break inside the quoted name must not begin a row of
    // its own, and no unnumbered a.png may appear beside the numbered ones.
    EXPECT_EQ(pngs_in(dir.path()), 3u);
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(codes_in(dir / ("a-00" + std::to_string(row) + ".png")),
                  std::vector<std::string>{"https://example.org/asset/A-" + std::to_string(row)})
            << "row " << row;
    }
    // The template's size, as --size gives it.
    ASSERT_EQ(
        run({"--model", "b21", "--size", "50x30", "--text", "x", "--output", "{dir}/ref"}).status,
        0);
    // Measured against a label the command makes from --size, not against fixed numbers, so the
    // test holds whatever the model does with a 50x30 label.
    const Pixels first = pixels_of(dir / "a-001.png"), sized = pixels_of(dir / "ref");
    EXPECT_EQ(first.width, sized.width);
    EXPECT_EQ(first.height, sized.height);
}

// Values given with --set alone; --set over a column of the same name, for the whole batch;
// a value's braces are its own, never a placeholder or a number.
TEST_F(Template, SetFillsAndWinsOverAColumn) {
    // The first case keeps both "{n}" and the doubled brace as written; in the second the later of
    // two --set for tag wins; in the third tag comes from --set on all three rows while name still
    // comes from the CSV file.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::vector<std::string>> codes;  // each file's
    } cases[] = {
        {{"--set", "tag=B-{n}}", "--set", "name=Vice"}, {{"https://example.org/asset/B-{n}}"}}},
        {{"--set", "tag=old", "--set", "name=Vice", "--set", "tag=B-7"},
         {{"https://example.org/asset/B-7"}}},
        {{"--csv", "{dir}/assets.csv", "--set", "tag=Z"},
         {{"https://example.org/asset/Z"},
          {"https://example.org/asset/Z"},
          {"https://example.org/asset/Z"}}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--model",          "b21",      "--template",
                                      "{dir}/asset.json", "--output", "{dir}/s.png"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = run(args);
        ASSERT_EQ(result.status, 0) << c.args[1] << ": " << result.err;
        // A single label keeps the name given to --output, s.png; a batch gets s-001.png,
        // s-002.png and so on. The number of expected code lists therefore also decides which
        // names to look for.
        if (c.codes.size() == 1) {
            EXPECT_EQ(codes_in(dir / "s.png"), c.codes[0]) << c.args[1];
        } else {
            for (std::size_t i = 0; i < c.codes.size(); ++i) {
                EXPECT_EQ(codes_in(dir / ("s-00" + std::to_string(i + 1) + ".png")), c.codes[i]);
            }
        }
        // The cases share one folder and one output name, so a label left from an earlier case
        // could stand in for one that a later case failed to write.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            if (entry.path().extension() == ".png") std::filesystem::remove(entry.path());
        }
    }
}

// --count numbers a template's labels as it numbers the command line's: an archive's serial
// numbers, one QR code each.
TEST_F(Template, CountNumbersItsLabels) {
    // The number n comes from the count and needs no --set; archive does. The 05 pads to five
    // digits with zeros, so 41 becomes 00041.
    write_file(dir / "asn.json", R"({"qr": "ASN{n:05}", "text": "{archive} {n:05}"})");
    const auto result =
        run({"--model", "b21", "--template", "{dir}/asn.json", "--set", "archive=Tax", "--count",
             "3", "--start", "41", "--output", "{dir}/asn.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(pngs_in(dir.path()), 3u);
    // The file numbers run from 1 whatever --start is: labels 41, 42 and 43 are in asn-001,
    // asn-002 and asn-003.
    EXPECT_EQ(codes_in(dir / "asn-001.png"), std::vector<std::string>{"ASN00041"});
    EXPECT_EQ(codes_in(dir / "asn-003.png"), std::vector<std::string>{"ASN00043"});
}

// The options given set over the template's own; those not given leave its own standing.
TEST_F(Template, OptionsGivenSetOverItsOwn) {
    const auto result = run({"--model", "b21", "--template", "{dir}/asset.json", "--set", "tag=1",
                             "--set", "name=x", "--size", "40x30", "--output", "{dir}/o.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    const Pixels label = pixels_of(dir / "o.png");
    // At 8 dots a millimetre, 40 x 30 mm is 320 x 240 dots, where the template's own size is
    // 50x30.
    EXPECT_EQ(label.width, 320);
    EXPECT_EQ(label.height, 240);
    EXPECT_EQ(codes_in(dir / "o.png"), std::vector<std::string>{"https://example.org/asset/1"});
}

// A template's picture is its file's bytes in base64, as the endpoint takes it.
TEST_F(Template, HoldsAPicture) {
    std::vector<std::uint8_t> black(40 * 40, 0);
    Image::from_pixels(40, 40, 1, black).write_png((dir / "logo.png").string(), 203);
    // Base64 has no quotes, backslashes or line breaks, so it can go into the JSON string without
    // escaping.
    write_file(dir / "logo.json", R"({"image": ")" + base64(read_file(dir / "logo.png")) +
                                      R"(", "text": "{name}", "layout": "row"})");
    // The same template but for the picture, so a difference between the two labels can be put
    // down to it.
    write_file(dir / "plain.json", R"({"text": "{name}", "layout": "row"})");
    for (const char* name : {"logo", "plain"}) {
        const auto result =
            run({"--model", "b21", "--template", "{dir}/" + std::string(name) + ".json", "--set",
                 "name=Tools", "--output", "{dir}/" + std::string(name) + "-label.png"});
        ASSERT_EQ(result.status, 0) << name << ": " << result.err;
    }
    const Pixels with = pixels_of(dir / "logo-label.png");
    const Pixels without = pixels_of(dir / "plain-label.png");
    // Labels of different widths would differ in their bytes anyway, so the widths are compared
    // first.
    EXPECT_EQ(with.width, without.width);
    EXPECT_FALSE(with.bytes == without.bytes);
}

struct Refused {
    const char* name;
    std::vector<std::string> args;  // after --model b21 --output {dir}/r.png
    // In the table below, 1 goes with a fault in the template or its values, and 2 with a fault in
    // the options themselves, whose messages begin with "Error:".
    int status;
    // Braces and parentheses meant literally need a backslash, doubled in the C++ string; ".*"
    // stands where the temporary folder's path or a longer explanation comes.
    std::string message;  // the last line of standard error, a regular expression
};

// WithParamInterface adds just the parameter: Template is already a gtest Test, and TestWithParam
// would bring in a second one.
class TemplateRefusals : public Template, public ::testing::WithParamInterface<Refused> {};

TEST_P(TemplateRefusals, SayWhatIsWrongAndWriteNothing) {
    const Refused& c = GetParam();
    // Every case gets all of these files and its arguments pick the one to use. A new file should
    // have a single fault, or the message may be about another.
    write_file(dir / "unknown.json", R"({"text": "{name}", "colour": "red"})");
    write_file(dir / "stray.json", R"({"text": "Price {price"})");
    write_file(dir / "bad-name.json", R"({"qr": "{due date}"})");
    write_file(dir / "not-json.json", R"({"text": "a",})");
    write_file(dir / "bad-value.json", R"({"text": "a", "copies": 500})");
    // 2 << 20 is 2,097,152 characters, twice the 1 MiB limit, in JSON that is otherwise well
    // formed.
    write_file(dir / "huge.json", R"({"text": ")" + std::string(2 << 20, 'a') + R"("})");
    write_file(dir / "bad-image.json", R"({"image": "aGVsbG8=", "text": "x"})");
    write_file(dir / "counted.json", R"({"text": "{name}", "count": 3})");
    // Has tag but no name, so name is the placeholder the message must be about.
    write_file(dir / "rooms.csv", "tag,room\nA-1,Shop\n");
    // The second row's tag is too long for a code; its row begins on line 4.
    write_file(dir / "long.csv",
               "tag,name\nA-1,\"two\nlines\"\n" + std::string(3001, 'x') + ",y\n");
    std::vector<std::string> args{"--model", "b21", "--output", "{dir}/r.png"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto result = run(args);
    // EXPECT, not ASSERT, so that a wrong status still lets the message and the folder be checked.
    EXPECT_EQ(result.status, c.status) << result.err;
    std::string last;
    std::istringstream lines(result.err);
    // Keeps the last line, without its line end. If nothing was printed it stays empty, which
    // matches none of the expected messages.
    for (std::string line; std::getline(lines, line);) last = line;
    // regex_match must cover the whole line, so extra text before or after the message fails too.
    EXPECT_TRUE(std::regex_match(last, std::regex(c.message)))
        << last << "\n  expected: " << c.message;
    // The inputs are JSON and CSV files, so a PNG here could come only from the command. For
    // long.csv this means that the good first row is not written either when the second is
    // refused.
    EXPECT_EQ(pngs_in(dir.path()), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Label, TemplateRefusals,
    ::testing::Values(
        Refused{"no_value",
                {"--template", "{dir}/asset.json", "--set", "tag=1"},
                1,
                "no value for \\{name\\}: give one with --set name=VALUE, or a --csv file with a "
                "column name"},
        Refused{"no_column",
                {"--template", "{dir}/asset.json", "--csv", "{dir}/assets.csv", "--set", "x=1"},
                1,
                "--set x: the label has no placeholder \\{x\\} \\(its placeholders: tag, name\\)"},
        Refused{"no_column_nor_set",
                {"--template", "{dir}/asset.json", "--csv", "{dir}/rooms.csv"},
                1,
                "no value for \\{name\\}: .*/rooms.csv, line 1, has no column \"name\" \\(its "
                "columns: tag, room\\), nor is there a --set name=VALUE"},
        Refused{"unknown_field",
                {"--template", "{dir}/unknown.json", "--csv", "{dir}/assets.csv"},
                1,
                ".*/unknown.json: unknown field \"colour\": a label takes text, qr, .*"},
        Refused{"a_rows_bad_value_names_its_line",
                {"--template", "{dir}/asset.json", "--csv", "{dir}/long.csv"},
                1,
                "line 4: a code's data is longer than 3000 bytes"},
        Refused{
            "stray_brace",
            {"--template", "{dir}/stray.json", "--set", "x=1"},
            1,
            ".*/stray.json: \"Price \\{price\": a \\{ without its \\}: write \\{\\{ for a brace"},
        Refused{"bad_placeholder",
                {"--template", "{dir}/bad-name.json"},
                1,
                ".*/bad-name.json: \"\\{due date\\}\" is no placeholder: .*"},
        Refused{"not_json",
                {"--template", "{dir}/not-json.json"},
                1,
                ".*/not-json.json: the template cannot be read: .*"},
        Refused{"bad_value",
                {"--template", "{dir}/bad-value.json"},
                1,
                ".*/bad-value.json: copies is a number from 1 to 100"},
        Refused{"too_large",
                {"--template", "{dir}/huge.json"},
                1,
                ".*/huge.json: a template is at most 1 MiB"},
        Refused{"image_no_picture",
                {"--template", "{dir}/bad-image.json"},
                1,
                ".*/bad-image.json: its image is no picture inkless loads .*"},
        Refused{"count_with_csv",
                {"--template", "{dir}/counted.json", "--csv", "{dir}/assets.csv"},
                1,
                ".*/counted.json: its count numbers labels of its own; with --csv each row is a "
                "label, numbered from --start"},
        Refused{"element_beside_it",
                {"--template", "{dir}/asset.json", "--qr", "x"},
                2,
                "Error: --template FILE holds the label's texts, codes and pictures: --qr cannot "
                "add to them"},
        Refused{"set_without_equals",
                {"--template", "{dir}/asset.json", "--set", "tag"},
                2,
                "Error: --set: Value tag is not NAME=VALUE"},
        Refused{"missing_file",
                {"--template", "{dir}/none.json"},
                2,
                "Error: --template: Path does not exist: .*"}),
    testing::CaseName());

}  // namespace
}  // namespace inkless
