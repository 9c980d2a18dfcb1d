// inkless-label end to end: labels printed on the virtual printer as the command writes them
// with --output, CSV batches in order, and every refusal with its message, status and nothing
// sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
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
using testing::VirtualPrinter;

std::string label_cli() { return INKLESS_LABEL_CLI_PATH; }

// Splits on newlines. A final newline adds no empty line, so "a\n" gives one line and empty text
// gives none; the tests compare line counts on that footing.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The stream is a temporary that closes at the end of the statement, so the content is on disk
// before the command under test starts. Binary mode keeps the bytes exactly as given.
void write_file(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

Pixels pixels_of(const std::filesystem::path& png) {
    return testing::read_pixels(Image::load(png.string()));
}

// Takes the arguments without the program's name and puts the command's path in front, so callers
// list options only. The by-value parameter is this function's own copy, and inserting into it
// leaves the caller's list as it was.
testing::RunResult run_label(std::vector<std::string> args) {
    args.insert(args.begin(), label_cli());
    return testing::run(args, std::chrono::seconds(60));
}

// What the printer prints is what --output writes for the same command line, dot for dot.
struct PrintCase {
    const char* name;
    // The second element must be the model's name: the test passes args[1] to the virtual printer
    // as its model, so each case has to begin with --model and a value.
    std::vector<std::string> args;  // "{dir}": the test's folder
    // Must equal the labels the command makes: the number given to --copies, or the three data
    // rows of boxes.csv. The test also checks that no page beyond this count was printed.
    int pages = 1;
};

class LabelPrints : public ::testing::TestWithParam<PrintCase> {};

// Runs the command twice with the same arguments, first to the virtual printer with --addr, then
// to PNG files with --output, and compares size and pixels page by page. Neither run is checked
// against a stored picture, so a change of layout that affects both alike still passes.
TEST_P(LabelPrints, AsWrittenWithOutput) {
    const auto& c = GetParam();
    TempDir dir;
    // The quoted fields exercise the CSV reader: the comma in "Nuts, M4" belongs to the name, and
    // each doubled quote stands for one, so the last name reads Washers "large".
    write_file(dir / "boxes.csv",
               "name,code\nScrews M3,S-M3\n\"Nuts, M4\",N-M4\n\"Washers \"\"large\"\"\",W-L\n");
    write_file(dir / "box.json", R"({"text": "{name}", "barcode": "code128:{code}"})");
    std::vector<std::string> args;
    for (auto arg : c.args) {
        // Replaces the first "{dir}" of an argument, 5 being the length of that text. Placeholders
        // such as {name} and {code} stay as they are, for the command itself to fill in.
        auto at = arg.find("{dir}");
        if (at != std::string::npos) arg.replace(at, 5, dir.path().string());
        args.push_back(arg);
    }
    VirtualPrinter printer({"--model", args[1]});
    auto with_port = args;
    with_port.insert(with_port.end(), {"--addr", printer.port()});
    const auto printed = run_label(with_port);
    ASSERT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(printed.err, "");
    printer.stop();

    auto with_output = args;
    with_output.insert(with_output.end(), {"--output", (dir / "label.png").string()});
    const auto written = run_label(with_output);
    ASSERT_EQ(written.status, 0) << written.err;

    std::vector<std::filesystem::path> files;
    // One label goes to label.png under its plain name. Copies are the same label, so that single
    // file is listed once for each page. Otherwise each row has its own numbered file.
    if (c.pages == 1 || std::ranges::find(args, "--copies") != args.end()) {
        files.assign(static_cast<std::size_t>(c.pages), dir / "label.png");
    } else {
        for (int n = 1; n <= c.pages; ++n) {
            // The fixed "00" gives the three-digit names only up to nine pages; a case with ten or
            // more would need real padding.
            files.push_back(dir / ("label-00" + std::to_string(n) + ".png"));
        }
    }
    for (int n = 1; n <= c.pages; ++n) {
        ASSERT_TRUE(std::filesystem::exists(printer.page(n))) << "page " << n;
        const Pixels page = pixels_of(printer.page(n));
        const Pixels file = pixels_of(files[static_cast<std::size_t>(n - 1)]);
        EXPECT_EQ(page.width, file.width);
        EXPECT_EQ(page.height, file.height);
        EXPECT_TRUE(page.bytes == file.bytes) << "page " << n << " differs from its file";
    }
    // Catches a surplus page, which the loop above would not notice as it stops at the expected
    // count.
    EXPECT_FALSE(std::filesystem::exists(printer.page(c.pages + 1)));
}

INSTANTIATE_TEST_SUITE_P(
    Label, LabelPrints,
    ::testing::Values(
        PrintCase{"text_on_a_d11",
                  {"--model", "d11", "--density", "3", "--text", "Spices", "--text", "Cumin"}},
        PrintCase{"qr_and_text_on_a_b21",
                  {"--model", "b21", "--size", "50x30", "--qr", "https://example.org/box/17",
                   "--text", "Box 17"}},
        PrintCase{
            "barcode_on_a_d110",
            {"--model", "d110", "--density", "3", "--size", "50x12", "--barcode", "code128:BX-17"}},
        PrintCase{"copies", {"--model", "b1", "--text", "Twice", "--copies", "2"}, 2},
        PrintCase{"csv_rows_in_order",
                  {"--model", "b21", "--csv", "{dir}/boxes.csv", "--text", "{name}", "--barcode",
                   "code128:{code}"},
                  3},
        PrintCase{"template_and_csv",
                  {"--model", "b21", "--template", "{dir}/box.json", "--csv", "{dir}/boxes.csv"},
                  3}),
    testing::CaseName());

// A label prints at its model's highest density unless another is asked for: no default needs
// lowering, so none writes a line; a density asked above the model's is lowered with its line.
TEST(LabelDensity, ModelsHighestUnlessAsked) {
    struct Case {
        std::vector<std::string> args;
        // For density 3 the frame reads: 55:55 opens it, 21 is SET_LABEL_DENSITY (33), 01 the
        // data's length, 03 the density, 23 the checksum and aa:aa closes it. The checksum is the
        // XOR of type, length and data: 21 ^ 01 ^ 03 = 23, and likewise 25 for density 5.
        const char* density_frame;  // the first frame the printer received
        // A regular expression for the whole line; \d+ stands for the source line in the log
        // message, so that moving the code that warns does not break the test.
        const char* warning;        // the one line on standard error, or none
    } cases[] = {
        {{"--model", "b18"}, "55:55:21:01:03:23:aa:aa", nullptr},
        {{"--model", "d11"}, "55:55:21:01:03:23:aa:aa", nullptr},
        {{"--model", "d110"}, "55:55:21:01:03:23:aa:aa", nullptr},
        {{"--model", "b21"}, "55:55:21:01:05:25:aa:aa", nullptr},
        {{"--model", "b1"}, "55:55:21:01:05:25:aa:aa", nullptr},
        {{"--model", "b21", "--density", "2"}, "55:55:21:01:02:22:aa:aa", nullptr},
        {{"--model", "d11", "--density", "4"},
         "55:55:21:01:03:23:aa:aa",
         R"(WARNING \| cli\.label_cmd:label_cmd:\d+ - D11 only supports density up to 3)"},
    };
    // An ASSERT that fails in this loop leaves the whole test, so the cases after it do not run.
    // The joined arguments in `name` tell which case it was.
    for (const Case& c : cases) {
        VirtualPrinter printer({"--model", c.args[1]});
        auto args = c.args;
        args.insert(args.end(), {"--text", "x", "--addr", printer.port()});
        const auto result = run_label(args);
        std::string name;
        for (const auto& arg : c.args) name += arg + " ";
        ASSERT_EQ(result.status, 0) << name << result.err;
        const auto lines = lines_of(result.err);
        if (c.warning) {
            ASSERT_EQ(lines.size(), 1u) << name << result.err;
            EXPECT_TRUE(std::regex_match(lines[0], std::regex(c.warning))) << name << lines[0];
        } else {
            EXPECT_EQ(result.err, "") << name;
        }
        const auto received = printer.received();
        ASSERT_FALSE(received.empty()) << name;
        // Looks at the first frame only, so this also requires that the density is set before
        // anything else is sent.
        EXPECT_EQ(received.front(), c.density_frame) << name;
    }
}

// The rows differ: each page is its own row's label.
TEST(LabelBatch, EachRowItsOwnLabel) {
    TempDir dir;
    write_file(dir / "rows.csv", "n\n1\n2\n");
    const auto result = run_label({"--model", "b21", "--csv", (dir / "rows.csv").string(), "--qr",
                                   "item {n}", "--output", (dir / "l.png").string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(pixels_of(dir / "l-001.png").bytes == pixels_of(dir / "l-002.png").bytes);
    // In a batch the name given to --output serves only as the pattern for the numbered files; no
    // file of that plain name may appear.
    EXPECT_FALSE(std::filesystem::exists(dir / "l.png"));
}

// Reads the PNG's bytes directly, since the resolution is not part of the decoded pixels. In a
// pHYs chunk the four letters of the type are followed by the dots per unit across (4 bytes),
// those down (4 bytes) and the unit (1 byte), hence the offsets 4, 8 and 12 from where the letters
// begin.
TEST(LabelOutput, RecordsThePrintersResolution) {
    TempDir dir;
    const auto result =
        run_label({"--model", "d11", "--text", "x", "--output", (dir / "l.png").string()});
    ASSERT_EQ(result.status, 0) << result.err;
    std::ifstream in(dir / "l.png", std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(in)), {});
    const auto phys = png.find("pHYs");
    ASSERT_NE(phys, std::string::npos);
    const auto be32 = [&](std::size_t at) {
        // Each byte goes through unsigned char first, because a plain char of 0x80 or more may be
        // negative and would spread its sign over the higher bytes. The bytes 00 00 1F 38 give 31
        // * 256 + 56 = 7992.
        return (static_cast<unsigned char>(png[at]) << 24) |
               (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) |
               static_cast<unsigned char>(png[at + 3]);
    };
    // 203 dots an inch divided by 0.0254 metres an inch is 7992.1, stored as a whole number.
    EXPECT_EQ(be32(phys + 4), 7992u);  // 203 dpi in dots a metre
    EXPECT_EQ(be32(phys + 8), 7992u);
    EXPECT_EQ(png[phys + 12], 1);  // the unit: metres
}

// Five copies through the command on a printer at the line's pace come within a tolerance of the
// physical floor: every byte the printer took in at ten bits a byte, and the protocol's 0.3 s
// after each page. Replies cut in two by the link cost nothing more.
struct PacedCase {
    const char* name;
    std::vector<std::string> printer_args;
};

class LabelAtTheLinePace : public ::testing::TestWithParam<PacedCase> {};

// The floor is worked out from the printer's own trace after the run, so it follows the size of
// the label: a layout that sends more bytes raises the limit with it.
TEST_P(LabelAtTheLinePace, FiveCopiesNearTheFloor) {
    std::vector<std::string> args{"--model", "d11", "--baud", "115200"};
    args.insert(args.end(), GetParam().printer_args.begin(), GetParam().printer_args.end());
    VirtualPrinter printer(args);
    const auto result = run_label({"--model", "d11", "--density", "3", "--text", "Cumin",
                                   "--copies", "5", "--addr", printer.port()});
    ASSERT_EQ(result.status, 0) << result.err;
    std::size_t bytes_in = 0, pages = 0;
    for (const auto& frame : printer.trace()) {
        if (frame.direction != "in") continue;
        // The trace writes bytes as two hex digits with colons between, so n bytes take 3n - 1
        // characters: "55:55:e3" has 8, and (8 + 1) / 3 = 3.
        bytes_in += (frame.hex.size() + 1) / 3;
        // Type e3 is END_PAGE_PRINT (227), sent once for each page. The comparison adds 1 when it
        // holds and 0 when not.
        pages += frame.hex.starts_with("55:55:e3:");
    }
    ASSERT_EQ(pages, 5u);
    // At 115200 baud and ten bits a byte the line carries 11520 bytes a second. If the printer
    // took in that many, the floor would be 1 s + 1.5 s = 2.5 s, and the limit below 4 s.
    const double floor = static_cast<double>(bytes_in) * 10 / 115200 + 0.3 * 5;
    // The goal is 1.3 times the floor; the margin leaves room for a machine busy with other tests.
    EXPECT_LT(result.seconds, floor * 1.6) << "floor " << floor << " s";
}

INSTANTIATE_TEST_SUITE_P(Label, LabelAtTheLinePace,
                         ::testing::Values(PacedCase{"whole_replies", {}},
                                           PacedCase{"replies_cut_in_two", {"--split-ms", "1"}}),
                         testing::CaseName());

// A batch of 1000 rows whose row 900 (line 901) cannot be made, written as PNG files.
class BadRow900 : public ::testing::Test {
  protected:
    void SetUp() override {
        // A second column keeps row 900's empty value from being a blank line, which is skipped.
        std::string rows = "id,shelf\n";
        for (int i = 1; i <= 1000; ++i) rows += (i == 900 ? "" : std::to_string(i)) + ",A\n";
        write_file(dir / "rows.csv", rows);
    }
    // `more` goes after the common options, which lets a test add a switch such as --keep-going
    // without repeating the rest.
    testing::RunResult run(std::vector<std::string> more = {}) {
        std::vector<std::string> args{"--model",  "d11",
                                      "--size",   "15x12",
                                      "--csv",    (dir / "rows.csv").string(),
                                      "--text",   "{id}",
                                      "--output", (dir / "l.png").string()};
        args.insert(args.end(), more.begin(), more.end());
        return run_label(args);
    }
    // Counts only PNG files, as rows.csv lies in the same folder.
    std::size_t written() const {
        std::size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            n += entry.path().extension() == ".png";
        }
        return n;
    }
    // GoogleTest makes a new fixture object for each test, so each starts with its own folder and
    // the counts of one never include files of another.
    TempDir dir;
};

// Rows 1 to 899 are good, yet no file may exist: the bad row must be found before the first label
// is written, not when the batch reaches it.
TEST_F(BadRow900, StopsTheBatchBeforeTheFirstLabel) {
    const auto result = run();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "line 901: a text on the label is empty\n");
    EXPECT_EQ(written(), 0u);
}

// Files keep the number of their row, so the failed one leaves a gap at 900 and the later names do
// not move up. Three digits are the least width, not a limit: the last file is l-1000.png. The
// status is still 1, although 999 labels were written.
TEST_F(BadRow900, WithKeepGoingTheRestAreWrittenAndItIsNamed) {
    const auto result = run({"--keep-going"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "line 901: a text on the label is empty\n1 of 1000 labels could not be made\n");
    EXPECT_EQ(written(), 999u);
    EXPECT_TRUE(std::filesystem::exists(dir / "l-899.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "l-900.png"));
    EXPECT_TRUE(std::filesystem::exists(dir / "l-1000.png"));
}

struct Refused {
    const char* name;
    std::vector<std::string> args;  // before --addr PORT; "{dir}": the test's folder
    // In these cases 2 goes with an error in the command line, reported with the usage lines, and
    // 1 with a request that was understood but cannot be carried out.
    int status;
    // One expression for each line of standard error, in order. Each must match its whole line,
    // and a line too many or too few fails the case.
    std::vector<std::string> stderr_lines;  // regular expressions
};

// Regular expressions like the other expected lines, so the brackets and the full stop are
// escaped.
const char* kUsage0 = R"(Usage: inkless-label \[OPTIONS\])";
const char* kUsage1 = R"(Try 'inkless-label --help' for more information\.)";

// Builds a refusal of the command line: status 2 and three lines, the last being "Error: " and the
// given text. That text is used as a regular expression, so literal brackets in it need escaping.
Refused usage(const char* name, std::vector<std::string> args, const std::string& error) {
    return {name, std::move(args), 2, {kUsage0, kUsage1, "Error: " + error}};
}

class LabelRefusals : public ::testing::TestWithParam<Refused> {};

// A working printer is at hand in every case, so an empty record of received frames shows that the
// command refused before sending, not that it had nowhere to send. All the CSV files are written
// for each case, whichever one it names.
TEST_P(LabelRefusals, SayWhyAndSendNothing) {
    const auto& c = GetParam();
    TempDir dir;
    write_file(dir / "boxes.csv", "name,code\nScrews,S1\n");
    write_file(dir / "open-quote.csv", "name\n\"Screws\n");
    write_file(dir / "ragged.csv", "name,code\nScrews\n");
    write_file(dir / "two-lines.csv", "name,code\n\"Screws\nM3\",S1\n,S2\n");
    // 5 << 20 bytes is 5 MiB, above the 4 MiB the command accepts for a file.
    write_file(dir / "huge.csv", "name\n" + std::string(5 << 20, 'x') + "\n");
    std::string many = "n\n";
    for (int i = 0; i < 1001; ++i) many += std::to_string(i) + "\n";
    write_file(dir / "many.csv", many);
    // A b21 even where the case asks for another model; that makes no difference, as nothing is
    // meant to reach it.
    VirtualPrinter printer({"--model", "b21"});
    std::vector<std::string> args;
    for (auto arg : c.args) {
        auto at = arg.find("{dir}");
        if (at != std::string::npos) arg.replace(at, 5, dir.path().string());
        args.push_back(arg);
    }
    args.insert(args.end(), {"--addr", printer.port()});
    const auto result = run_label(args);
    EXPECT_EQ(result.status, c.status) << result.err;
    const auto lines = lines_of(result.err);
    // Has to be an ASSERT: the loop below indexes the expected lines by the position of the actual
    // ones, and would run past their end if there were more actual lines.
    ASSERT_EQ(lines.size(), c.stderr_lines.size()) << result.err;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(c.stderr_lines[i])))
            << lines[i] << "\n  expected: " << c.stderr_lines[i];
    }
    printer.stop();
    EXPECT_TRUE(printer.received().empty());
}

// File paths are matched with ".*" because the folder differs from run to run, and \d+ leaves open
// how many characters fit. The 69 in text_too_long is the exact length of that case's text, so the
// two must change together.
INSTANTIATE_TEST_SUITE_P(
    Label, LabelRefusals,
    ::testing::Values(
        usage("nothing_on_the_label", {"--model", "b21"},
              "a label needs --text, --qr, --barcode or --image \\(or a --template\\)"),
        usage("unknown_symbology", {"--barcode", "code11:123"},
              "--barcode: unknown code \"code11\": the codes are aztec, codabar, .*"),
        usage("barcode_without_type", {"--barcode", "123"},
              "--barcode: Value 123 is not TYPE:DATA"),
        usage("size_not_a_size", {"--size", "40by12", "--text", "x"},
              "--size: Value 40by12 is not a size WIDTHxHEIGHT in mm"),
        usage("copies_0", {"--copies", "0", "--text", "x"}, ".*copies.*"),
        usage("density_6", {"--density", "6", "--text", "x"}, ".*density.*"),
        usage("image_missing", {"--image", "/nonexistent.png"}, ".*Path does not exist.*"),
        Refused{"unknown_font",
                {"--text", "x", "--font", "Nonesuch Sans"},
                1,
                {"unknown font \"Nonesuch Sans\": 'fc-list : family' lists the fonts installed"}},
        Refused{"text_too_long",
                {"--model", "d11", "--size", "15x12", "--text",
                 "a line far too long for a label this small to hold at a readable size"},
                1,
                {"the text does not fit on a 15 x 12 mm label at a readable size: \\d+ of its 69 "
                 "characters would; use a shorter text or a larger label"}},
        Refused{"letters_in_ean13",
                {"--barcode", "ean13:ABC"},
                1,
                {"the EAN-13 barcode cannot hold \"ABC\": it takes 12 digits, or 13 with the "
                 "check digit"}},
        Refused{"size_the_model_cannot_print",
                {"--model", "d11", "--size", "40x20", "--text", "x"},
                1,
                {"a label of 40 x 20 mm is larger than the D11 prints: at most 15 mm across its "
                 "printhead and 200 mm along the label"}},
        Refused{"csv_missing_column",
                {"--csv", "{dir}/boxes.csv", "--text", "{nmae}"},
                1,
                {"no value for \\{nmae\\}: .*/boxes.csv, line 1, has no column \"nmae\" \\(its "
                 "columns: name, code\\), nor is there a --set nmae=VALUE"}},
        Refused{"csv_quote_not_closed",
                {"--csv", "{dir}/open-quote.csv", "--text", "{name}"},
                1,
                {".*/open-quote.csv: line 2: a quoted field is not closed"}},
        Refused{"csv_ragged_row",
                {"--csv", "{dir}/ragged.csv", "--text", "{name}"},
                1,
                {".*/ragged.csv: line 2: has 1 fields where the header has 2"}},
        Refused{"csv_huge",
                {"--csv", "{dir}/huge.csv", "--text", "{name}"},
                1,
                {".*/huge.csv: larger than 4 MiB"}},
        Refused{"csv_too_many_rows",
                {"--csv", "{dir}/many.csv", "--text", "{n}"},
                1,
                {".*/many.csv: line 1002: more than 1000 labels in one file"}},
        // A bad row anywhere stops the batch before its first label.
        Refused{"csv_bad_row_last",
                {"--csv", "{dir}/boxes.csv", "--barcode", "ean13:{code}"},
                1,
                {"line 2: the EAN-13 barcode cannot hold \"S1\": it takes 12 digits, or 13 "
                 "with the check digit"}},
        // A quoted field that spans lines counts them: the empty name's row begins on line 4.
        Refused{"csv_bad_row_after_a_field_of_two_lines",
                {"--csv", "{dir}/two-lines.csv", "--text", "{name}"},
                1,
                {"line 4: a text on the label is empty"}}),
    testing::CaseName());

// With only DejaVu installed, a character none of its fonts draws is refused, named with its
// code point and the Debian package whose fonts would draw it; nothing is written.
TEST(Label, CharactersNoFontDrawsAreRefusedNamingThem) {
    // The command gets a fontconfig file of its own that lists only the DejaVu folder, so the
    // result does not depend on what other fonts the machine has. Its cache is kept in the test's
    // folder too.
    TempDir dir;
    write_file(dir / "fonts.conf",
               "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig>"
               "<dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>" +
                   (dir / "cache").string() + "</cachedir></fontconfig>");
    // The second text mixes scripts: its Latin letters can be drawn, and of its two Korean
    // characters the message names the first.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"ह", "no installed font draws 'ह' (U+0939): install a font for it, e.g. fonts-noto-core"},
        {"Salt 소금",
         "no installed font draws '소' (U+C18C): install a font for it, e.g. "
         "fonts-noto-cjk"},
        {"🍞", "no installed font draws '🍞' (U+1F35E): install a font for it, e.g. fonts-symbola"},
    };
    for (const auto& c : cases) {
        // Goes through env instead of run_label so that FONTCONFIG_FILE is set for this one
        // process and the test's own environment stays unchanged.
        const auto out = testing::run(
            {"/usr/bin/env", "FONTCONFIG_FILE=" + (dir / "fonts.conf").string(), label_cli(),
             "--model", "b21", "--text", c.text, "--output", (dir / "label.png").string()},
            std::chrono::seconds(60));
        EXPECT_EQ(out.status, 1) << c.text;
        // Compared as plain text, not as a regular expression, so the brackets and the plus sign
        // in the messages need no escaping.
        EXPECT_EQ(out.err, std::string(c.message) + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "label.png"));
    }
}

// Today's date in the machine's time zone, as {date} is expected to give it. A date such as
// 2024-01-31 takes 10 characters and the closing zero, which fit in the 16.
std::string local_date() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// --count makes that many labels from --start, one file each, {n} and {date} filled in.
TEST(Label, CountNumbersLabelsOneFileEach) {
    TempDir dir;
    // The date is taken on both sides of the run, since midnight may pass while the command works;
    // either one is accepted.
    const std::string before = local_date();
    const auto out = run_label({"--model", "b21", "--count", "3", "--start", "9", "--barcode",
                                "code128:BOX-{n:03}", "--qr", "{date} {n}", "--output",
                                (dir / "box.png").string()});
    const std::string after = local_date();
    ASSERT_EQ(out.status, 0) << out.err;
    // The files are numbered from 1 whatever --start says: box-001.png holds number 9, box-002.png
    // 10 and box-003.png 11.
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(9 + i);
        std::vector<std::string> read =
            testing::read_codes(pixels_of(dir / ("box-00" + std::to_string(i + 1) + ".png")));
        // Sorting gives the two codes a fixed order, whichever of them the reader found first.
        std::ranges::sort(read);
        ASSERT_EQ(read.size(), 2u);
        // Sorted, the date's digits come before the box's letters.
        EXPECT_TRUE(read[0] == before + " " + n || read[0] == after + " " + n) << read[0];
        // {n:03} pads to three digits, giving BOX-009, then BOX-010 and BOX-011, while the plain
        // {n} in the QR code stays 9, 10 and 11. Starting at 9 covers the step from one digit to
        // two.
        EXPECT_EQ(read[1], "BOX-" + std::string(3 - n.size(), '0') + n);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "box-004.png"));
}

// The number of rows from the first with a black pixel to the last, both included: ink on row 5
// alone gives 5 - 5 + 1 = 1. Blank rows in between count as well. With no ink at all, the starting
// values give minus the picture's height, so callers should pass a picture that has some.
int ink_height(const Pixels& p) {
    int top = p.height, bottom = -1;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            if (p.at(x, y) == 0) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return bottom - top + 1;
}

// --font-size fixes the text's size: 16 pt is twice as tall as 8.
TEST(Label, FontSizeSixteenIsTwiceEight) {
    TempDir dir;
    for (const char* pt : {"8", "16"}) {
        const auto out = run_label({"--model", "b21", "--text", "Herbes", "--font-size", pt,
                                    "--output", (dir / (std::string(pt) + ".png")).string()});
        ASSERT_EQ(out.status, 0) << out.err;
    }
    const double ratio = static_cast<double>(ink_height(pixels_of(dir / "16.png"))) /
                         ink_height(pixels_of(dir / "8.png"));
    // The tolerance is there because heights are whole dots: 17 dots at 8 pt and 35 at 16 pt would
    // give 2.06 and not exactly 2.
    EXPECT_NEAR(ratio, 2.0, 0.15);
}

// --frame draws a line round the label inside its margin; --invert inks the text's room.
TEST(Label, FrameAndInvert) {
    TempDir dir;
    ASSERT_EQ(run_label({"--model", "b21", "--text", "Fragile", "--frame", "--output",
                         (dir / "frame.png").string()})
                  .status,
              0);
    ASSERT_EQ(run_label({"--model", "b21", "--text", "Fragile", "--invert", "--output",
                         (dir / "invert.png").string()})
                  .status,
              0);
    const Pixels framed = pixels_of(dir / "frame.png");
    // 203 / 25.4 is 7.99 dots a millimetre, rounded to 8. The frame's top line is thus row 8, its
    // bottom line row height - 9, and both run from column 8 to column width - 9.
    const int margin = 8;  // 1 mm at 203 dpi
    for (int x = margin; x < framed.width - margin; ++x) {
        ASSERT_EQ(framed.at(x, margin), 0) << x;
        ASSERT_EQ(framed.at(x, framed.height - 1 - margin), 0) << x;
    }
    const Pixels inverted = pixels_of(dir / "invert.png");
    // Counts the zero bytes, which are the black pixels. More than half must be black, which dark
    // text on a white ground would not be expected to reach.
    const auto black = std::ranges::count(inverted.bytes, 0);
    EXPECT_GT(black, static_cast<long>(inverted.bytes.size()) / 2);
}

}  // namespace
}  // namespace inkless
