// The command end to end: each row is a command line run against a fresh virtual printer, with
// the exit status, the lines on standard error and what the printer received.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "tests/support/case_name.hpp"
#include "tests/support/images.hpp"
#include "tests/support/process.hpp"

namespace inkless {
namespace {

using testing::Pixels;
using testing::VirtualPrinter;

// Nothing: no frame at all; Job: the whole job; Some: whatever came before the failure.
enum class Sent { Nothing, Job, Some };

// The defaults describe a job that succeeds: status 0, nothing on standard error, the whole job
// sent from a 96 x 40 image. A row therefore names only what differs. Designated initialisers must
// follow the order of declaration, so moving a field here breaks the rows that set it.
struct CommandCase {
    const char* name;
    std::vector<std::string> args;  // "{port}": the printer's terminal, "{image}": the image
    int status = 0;
    std::vector<std::string> stderr_lines = {};  // regular expressions, one per line, in order
    Sent sent = Sent::Job;
    int width = 96;  // of the image written for "{image}"
    int height = 40;
    std::vector<std::string> printer_args = {};
    const char* first_sent = nullptr;  // the first frame the printer received, when it matters
};

// These are regular expressions, hence the escaped brackets and full stop. The last one accepts
// any error text, so rows that use kUsage as it is do not pin the wording.
const std::vector<std::string> kUsage = {R"(Usage: inkless \[OPTIONS\])",
                                         R"(Try 'inkless --help' for more information\.)",
                                         R"(Error: .+)"};

// Pins the wording of the error line as well. The text is used as a pattern without escaping, so a
// full stop in it matches any character, and brackets meant literally would have to be escaped by
// the caller.
std::vector<std::string> usage_then(const std::string& error) {
    return {kUsage[0], kUsage[1], "Error: " + error};
}

// The source line number is matched as \d+, so edits that move the logging call do not break the
// rows. The model is given in capitals, as the command prints it even for -m d11.
std::string warning(const std::string& model) {
    return R"(WARNING \| cli\.print_cmd:print_cmd:\d+ - )" + model +
           " only supports density up to 3";
}

// A density request as the printer receives it: 21 is SET_LABEL_DENSITY (33) in hex, 01 the data
// length, 03 the density, and 23 the exclusive or of those three bytes. For density 5 the same sum
// gives 21 ^ 01 ^ 05 = 25.
constexpr const char* kDensity3 = "55:55:21:01:03:23:aa:aa";
constexpr const char* kDensity5 = "55:55:21:01:05:25:aa:aa";

// A newline at the end of the text adds no empty last line, and empty text gives no lines at all.
// An empty stderr_lines thus demands a silent command.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Within inkless, testing:: means the project's own support namespace, so Google Test's names need
// the leading colons, as here.
class Command : public ::testing::TestWithParam<CommandCase> {};

// Writes the image, starts the printer, fills the placeholders into the arguments and runs the
// command to its end; only then are the status, the messages and the received frames compared. The
// image is written even for rows that never mention it.
TEST_P(Command, StatusMessagesAndWhatThePrinterReceived) {
    const auto& c = GetParam();
    testing::TempDir dir;
    const auto image = dir / "label.png";
    testing::save(testing::pattern(c.width, c.height), image);
    VirtualPrinter printer(c.printer_args);

    std::vector<std::string> argv{testing::cli_path()};
    // Taken by value, because the parameter is const and placeholders are replaced in the copy. A
    // placeholder has to be the entire argument; inside a longer string it is left as it stands.
    for (auto arg : c.args) {
        if (arg == "{port}") arg = printer.port();
        if (arg == "{image}") arg = image.string();
        // The temporary directory itself, for rows that pass a directory where an image is
        // expected.
        if (arg == "{dir}") arg = dir.path().string();
        argv.push_back(arg);
    }
    auto result = testing::run(argv, std::chrono::seconds(30));
    // Stops the row when the command outlasts the 30 seconds, since its status and output would
    // then say nothing about the case.
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, c.status) << result.err;

    auto lines = lines_of(result.err);
    // Must end the test on a mismatch: the loop below indexes stderr_lines by the position in
    // lines and would read past its end if the command wrote more lines than expected.
    ASSERT_EQ(lines.size(), c.stderr_lines.size()) << result.err;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // regex_match has to cover the whole line, so extra text before or after the expected
        // message fails the row.
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(c.stderr_lines[i])))
            << "line " << i << ": " << lines[i] << "\n  expected: " << c.stderr_lines[i];
    }

    auto received = printer.received();
    // Sent::Some takes neither branch: how far a failing job got is left open, and only first_sent
    // can pin part of it.
    if (c.sent == Sent::Nothing) {
        EXPECT_TRUE(received.empty()) << received.size() << " frames reached the printer";
    } else if (c.sent == Sent::Job) {
        // One frame for each image row and seven others, so the default height of 40 makes 47
        // frames.
        EXPECT_EQ(received.size(), 5u + static_cast<std::size_t>(c.height) + 2u);
    }
    if (c.first_sent) {
        // Calling front() on an empty vector is undefined, so the test has to stop here when
        // nothing arrived.
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(received.front(), c.first_sent);
    }
}

// Refused by the option parser, before any link: the usage lines and nothing sent.
CommandCase refused(const char* name, std::vector<std::string> args) {
    // Status 2 marks a refusal by the option parser; errors found after parsing end with status 1.
    return {.name = name,
            .args = std::move(args),
            .status = 2,
            .stderr_lines = kUsage,
            .sent = Sent::Nothing};
}

// Any string gets through the option parser as an address, so a malformed one is turned down
// later: status 1 and a single message without the usage lines.
CommandCase bad_mac(const char* name, const std::string& address) {
    return {.name = name,
            .args = {"-c", "bluetooth", "-a", address, "-i", "{image}"},
            .status = 1,
            .stderr_lines = {"Bad MAC address"},
            .sent = Sent::Nothing};
}

// Connection types are matched by exact case, unlike model names, which the next table also gives
// in capitals. In the last row every repeated option has to take its last value for the job to
// pass: d11 would refuse the 384-dot image, {dir} is no image, and the first frame carries density
// 4, not 2.
INSTANTIATE_TEST_SUITE_P(
    Parser, Command,
    ::testing::Values(
        refused("conn_in_capitals", {"-c", "USB", "-a", "{port}", "-i", "{image}"}),
        refused("conn_bluetooth_capitalised", {"--conn", "Bluetooth", "-i", "{image}"}),
        refused("rotate_45", {"-a", "{port}", "-r", "45", "-i", "{image}"}),
        refused("rotate_360", {"-a", "{port}", "--rotate", "360", "-i", "{image}"}),
        refused("density_0", {"-a", "{port}", "-d", "0", "-i", "{image}"}),
        refused("density_6", {"-a", "{port}", "--density", "6", "-i", "{image}"}),
        refused("density_not_a_number", {"-a", "{port}", "-d", "3.5", "-i", "{image}"}),
        refused("model_unknown", {"-a", "{port}", "-m", "d12", "-i", "{image}"}),
        CommandCase{.name = "image_missing",
                    .args = {"-a", "{port}"},
                    .status = 2,
                    .stderr_lines = usage_then("--image is required"),
                    .sent = Sent::Nothing},
        CommandCase{
            .name = "image_does_not_exist",
            .args = {"-a", "{port}", "-i", "/nonexistent/label.png"},
            .status = 2,
            .stderr_lines = usage_then("--image: Path does not exist: /nonexistent/label.png"),
            .sent = Sent::Nothing},
        CommandCase{.name = "word_in_front",
                    .args = {"print", "-a", "{port}", "-i", "{image}"},
                    .status = 2,
                    .stderr_lines = usage_then("The following argument was not expected: print"),
                    .sent = Sent::Nothing},
        refused("unknown_option", {"-a", "{port}", "--speed", "3", "-i", "{image}"}),
        refused("option_without_value", {"-a", "{port}", "-i", "{image}", "-m"}),
        refused("verbose_takes_no_value", {"-a", "{port}", "-i", "{image}", "--verbose=yes"}),
        CommandCase{.name = "verbose_true_is_a_value_too",
                    .args = {"-a", "{port}", "-i", "{image}", "--verbose=true"},
                    .status = 2,
                    .stderr_lines = usage_then("--verbose: the flag takes no value"),
                    .sent = Sent::Nothing},
        CommandCase{.name = "verbose_false_is_a_value_too",
                    .args = {"-a", "{port}", "-i", "{image}", "--verbose=false"},
                    .status = 2,
                    .stderr_lines = usage_then("--verbose: the flag takes no value"),
                    .sent = Sent::Nothing},
        CommandCase{.name = "density_in_hex",
                    .args = {"-a", "{port}", "-d", "0x4", "-i", "{image}"},
                    .status = 2,
                    .stderr_lines = usage_then("--density: Value 0x4 is not a decimal number"),
                    .sent = Sent::Nothing},
        CommandCase{.name = "repeated_options_take_the_last",
                    .args = {"-m", "d11", "-d", "2", "-a", "{port}", "-i", "{dir}", "-m", "b21",
                             "-d", "4", "-i", "{image}"},
                    .width = 384,
                    .first_sent = "55:55:21:01:04:24:aa:aa"}),
    testing::CaseName());

// Density: d11, d110 and b18 warn above 3 and send 3, which also affects the default of 5, so rows
// that expect silence from them pass -d 3 or less. Width: d11 and d110 take 96 dots and refuse 97;
// b21 refuses 385. The d11_width_97 row also fixes an order, the density warning before the width
// error. Rows without -m run as b21.
INSTANTIATE_TEST_SUITE_P(
    Models, Command,
    ::testing::Values(
        CommandCase{.name = "model_in_capitals",
                    .args = {"-m", "B21", "-a", "{port}", "-i", "{image}"},
                    .first_sent = kDensity5},
        CommandCase{.name = "d110_density_5_warns",
                    .args = {"-m", "D110", "-d", "5", "-a", "{port}", "-i", "{image}"},
                    .stderr_lines = {warning("D110")},
                    .first_sent = kDensity3},
        CommandCase{.name = "d11_density_4_warns",
                    .args = {"-m", "d11", "-d", "4", "-a", "{port}", "-i", "{image}"},
                    .stderr_lines = {warning("D11")},
                    .first_sent = kDensity3},
        CommandCase{.name = "b18_default_density_warns",
                    .args = {"-m", "b18", "-a", "{port}", "-i", "{image}"},
                    .stderr_lines = {warning("B18")},
                    .first_sent = kDensity3},
        CommandCase{.name = "b21_density_4_unchanged",
                    .args = {"-m", "b21", "-d", "4", "-a", "{port}", "-i", "{image}"},
                    .first_sent = "55:55:21:01:04:24:aa:aa"},
        CommandCase{.name = "d110_density_3_silent",
                    .args = {"-m", "d110", "-d", "3", "-a", "{port}", "-i", "{image}"},
                    .first_sent = kDensity3},
        CommandCase{.name = "d11_width_96",
                    .args = {"-m", "d11", "-d", "2", "-a", "{port}", "-i", "{image}"},
                    .height = 3},
        CommandCase{.name = "d11_width_97",
                    .args = {"-m", "d11", "-a", "{port}", "-i", "{image}"},
                    .status = 1,
                    .stderr_lines = {warning("D11"), "Image width too big for D11"},
                    .sent = Sent::Nothing,
                    .width = 97,
                    .height = 3},
        CommandCase{.name = "d110_width_97",
                    .args = {"-m", "d110", "-d", "1", "-a", "{port}", "-i", "{image}"},
                    .status = 1,
                    .stderr_lines = {"Image width too big for D110"},
                    .sent = Sent::Nothing,
                    .width = 97,
                    .height = 3},
        CommandCase{.name = "b1_width_384",
                    .args = {"-m", "b1", "-a", "{port}", "-i", "{image}"},
                    .width = 384,
                    .height = 3},
        CommandCase{.name = "b18_width_384",
                    .args = {"-m", "b18", "-d", "3", "-a", "{port}", "-i", "{image}"},
                    .width = 384,
                    .height = 3},
        CommandCase{.name = "b21_width_385",
                    .args = {"-a", "{port}", "-i", "{image}"},
                    .status = 1,
                    .stderr_lines = {"Image width too big for B21"},
                    .sent = Sent::Nothing,
                    .width = 385,
                    .height = 3}),
    testing::CaseName());

// Without -c the address is a device path, so AUTO and a MAC address are both opened as files. The
// lower-case address must come back in capitals, and its pattern has two endings because a host
// without Bluetooth already fails at creating the socket. A printer that goes silent or reports an
// error has received frames by then, hence Sent::Some. Hanging up after END_PRINT still counts as
// a complete job with status 0.
INSTANTIATE_TEST_SUITE_P(
    Links, Command,
    ::testing::Values(
        CommandCase{.name = "bluetooth_without_address",
                    .args = {"-c", "bluetooth", "-i", "{image}"},
                    .status = 1,
                    .stderr_lines = {"--addr argument required for bluetooth connection"},
                    .sent = Sent::Nothing},
        bad_mac("bluetooth_dashes", "01-23-45-67-89-AB"),
        bad_mac("bluetooth_space_before", " 01:23:45:67:89:AB"),
        bad_mac("bluetooth_space_after", "01:23:45:67:89:AB "),
        bad_mac("bluetooth_five_pairs", "01:23:45:67:89"),
        bad_mac("bluetooth_group_of_three", "012:23:45:67:89:AB"),
        bad_mac("bluetooth_auto", "auto"),
        CommandCase{.name = "bluetooth_lower_case_reaches_the_platform",
                    .args = {"-c", "bluetooth", "-a", "01:23:45:67:89:ab", "-i", "{image}"},
                    .status = 1,
                    .stderr_lines =
                        {"could not (create Bluetooth socket|connect to 01:23:45:67:89:AB): .+"},
                    .sent = Sent::Nothing},
        CommandCase{.name = "usb_AUTO_is_a_path",
                    .args = {"-a", "AUTO", "-i", "{image}"},
                    .status = 1,
                    .stderr_lines = {"could not open port AUTO: No such file or directory"},
                    .sent = Sent::Nothing},
        CommandCase{
            .name = "usb_mac_is_a_path",
            .args = {"-a", "01:23:45:67:89:AB", "-i", "{image}"},
            .status = 1,
            .stderr_lines = {"could not open port 01:23:45:67:89:AB: No such file or directory"},
            .sent = Sent::Nothing},
        CommandCase{.name = "directory_refused_after_the_link",
                    .args = {"-a", "{port}", "-i", "{dir}"},
                    .status = 1,
                    .stderr_lines = {"/.+: is a directory"},
                    .sent = Sent::Nothing},
        CommandCase{.name = "printer_falls_silent",
                    .args = {"-a", "{port}", "-i", "{image}"},
                    .status = 1,
                    .stderr_lines = {"no reply from printer"},
                    .sent = Sent::Some,
                    .printer_args = {"--silent", "SET_LABEL_DENSITY"},
                    .first_sent = kDensity5},
        CommandCase{.name = "printer_switched_off_after_the_end_of_print",
                    .args = {"-a", "{port}", "-i", "{image}"},
                    .printer_args = {"--hangup-after", "END_PRINT"}},
        CommandCase{.name = "printer_reports_an_error",
                    .args = {"-a", "{port}", "-i", "{image}"},
                    .status = 1,
                    .stderr_lines = {"printer reported an error"},
                    .sent = Sent::Some,
                    .printer_args = {"--error", "START_PRINT"},
                    .first_sent = kDensity5}),
    testing::CaseName());

// ---- Beyond the table ----

struct Run {
    testing::RunResult result;
    std::vector<std::string> received;
    // Left default-constructed when the printer stored no first page.
    Pixels page;
};

// Runs the command once against a printer of its own and collects what came out. The caller's
// arguments follow the port and image, so a repeated option there would win over the ones set
// here.
Run print(const Pixels& source, std::vector<std::string> args) {
    testing::TempDir dir;
    testing::save(source, dir / "label.png");
    VirtualPrinter printer;
    std::vector<std::string> argv{testing::cli_path(), "-a", printer.port(), "-i",
                                  (dir / "label.png").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    Run run{testing::run(argv), {}, {}};
    run.received = printer.received();
    // A refused job leaves no page behind, and loading a file that does not exist would hide the
    // result the caller wants to check.
    if (std::filesystem::exists(printer.page(1))) {
        run.page = testing::read_pixels(Image::load(printer.page(1).string()));
    }
    return run;
}

TEST(Command, HelpGoesToStandardOutput) {
    auto result = testing::run({testing::cli_path(), "--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // The entries starting with an equals sign are the defaults for model, connection and density;
    // the bracketed one is the density range.
    for (const char* text :
         {"Niimbot printer model", "Connection type", "Bluetooth MAC address OR serial device path",
          "Print density", "Image rotation (clockwise)", "Image path", "Enable verbose logging",
          "=b21", "=usb", "=5", "REQUIRED", "[1 - 5]"}) {
        EXPECT_NE(result.out.find(text), std::string::npos) << text;
    }
    // Compares offsets in the text, which fixes the order in which the options are listed.
    EXPECT_LT(result.out.find("--model"), result.out.find("--conn"));
    EXPECT_LT(result.out.find("--image"), result.out.find("--verbose"));
}

TEST(Command, VerboseWritesTheTrafficLines) {
    auto run = print(testing::pattern(16, 2), {"--verbose"});
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    auto lines = lines_of(run.result.err);
    // Fourteen lines are a send and a recv for each of the seven frames of a job that are not
    // image rows; the two rows of this image add none.
    ASSERT_EQ(lines.size(), 14u) << run.result.err;
    // Needs at least two bytes in lower-case hex, and leaves the source line number open.
    const std::regex traffic(
        R"(DEBUG \| protocol\.printer:_log_buffer:\d+ - (send|recv): [0-9a-f]{2}(:[0-9a-f]{2})+)");
    for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, traffic)) << line;
    // With no -d and no -m, the first request carries the default density of 5. Its reply has type
    // 31 hex, which is 21 hex plus kSettingOffset (16).
    EXPECT_NE(lines[0].find("send: 55:55:21:01:05:25:aa:aa"), std::string::npos);
    EXPECT_NE(lines[1].find("recv: 55:55:31:01:01:31:aa:aa"), std::string::npos);
}

TEST(Command, PrintedPageIsTheSource) {
    Pixels source = testing::pattern(96, 50, 11);
    auto run = print(source, {"-m", "d11", "-d", "3"});
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    // Equality of bytes can hold only because the source is pure black and white: such pixels
    // leave no error to spread, so dithering returns them unchanged.
    EXPECT_EQ(run.page.bytes, source.bytes);
}

// The page size is read only when status is 0; rows that expect a refusal fill it with zeros.
struct RotationCase {
    const char* name;
    int width, height;
    const char* rotate;
    int status;
    int page_width, page_height;
};

class D11Rotation : public ::testing::TestWithParam<RotationCase> {};

// The limit of 96 dots applies to the turned image. A 96 x 200 label turned by 90 or 270 degrees
// is 200 wide and refused, while a 200 x 96 one turned by 90 becomes 96 wide and prints.
TEST_P(D11Rotation, TurnsBeforeTheWidthTest) {
    const auto& c = GetParam();
    // Density 1 keeps the d11 density warning away, as the refusal below is compared with the
    // whole of standard error.
    auto run = print(testing::pattern(c.width, c.height), {"-m", "d11", "-d", "1", "-r", c.rotate});
    EXPECT_EQ(run.result.status, c.status) << run.result.err;
    if (c.status == 0) {
        EXPECT_EQ(run.page.width, c.page_width);
        EXPECT_EQ(run.page.height, c.page_height);
    } else {
        EXPECT_EQ(run.result.err, "Image width too big for D11\n");
        EXPECT_TRUE(run.received.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Command, D11Rotation,
                         ::testing::Values(RotationCase{"tall_unturned", 96, 200, "0", 0, 96, 200},
                                           RotationCase{"tall_180", 96, 200, "180", 0, 96, 200},
                                           RotationCase{"tall_90", 96, 200, "90", 1, 0, 0},
                                           RotationCase{"tall_270", 96, 200, "270", 1, 0, 0},
                                           RotationCase{"wide_unturned", 200, 96, "0", 1, 0, 0},
                                           RotationCase{"wide_90", 200, 96, "90", 0, 96, 200}),
                         testing::CaseName());

// Turning clockwise by 90 degrees takes pixel (x, y) of the 40 x 20 source to (19 - y, x), so (0,
// 0) lands on (19, 0) of a 20 x 40 page. By 270 degrees it goes to (y, 39 - x), which is (0, 39).
// A turn in the wrong direction would swap the two corners.
TEST(Command, TopLeftPixelLandsWhereTheTurnTakesIt) {
    Pixels source{40, 20, 1, std::vector<std::uint8_t>(40 * 20, 255)};
    source.bytes[0] = 0;  // the top-left pixel alone is black
    auto right = print(source, {"-r", "90"});
    ASSERT_EQ(right.result.status, 0) << right.result.err;
    EXPECT_EQ(right.page.width, 20);
    EXPECT_EQ(right.page.at(19, 0), 0) << "top-right corner";
    auto bottom = print(source, {"-r", "270"});
    ASSERT_EQ(bottom.result.status, 0) << bottom.result.err;
    EXPECT_EQ(bottom.page.at(0, 39), 0) << "bottom-left corner";
}

TEST(Command, DamagedImageIsRefusedWithNothingSent) {
    testing::TempDir dir;
    testing::save(testing::pattern(64, 64), dir / "whole.png");
    std::ifstream in(dir / "whole.png", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the command opens it. The first half keeps the PNG header and loses the
    // end of the pixel data.
    std::ofstream(dir / "cut.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    VirtualPrinter printer;
    auto result =
        testing::run({testing::cli_path(), "-a", printer.port(), "-i", (dir / "cut.png").string()});
    EXPECT_EQ(result.status, 1);
    // The decoder's own warnings stay in the log below its threshold: one line, the error.
    const auto lines = lines_of(result.err);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    // rfind with position 0 can match only at the start, so this asks whether the line begins with
    // the path.
    EXPECT_EQ(lines[0].rfind((dir / "cut.png").string() + ": ", 0), 0u) << result.err;
    EXPECT_TRUE(printer.received().empty());
}

// One flipped bit in a gray PNG's compressed pixels: refused on every run, never printed as if
// whole (a threaded decode once lost the failing tile's error in some runs).
TEST(Command, GrayPngWithAFlippedBitIsRefusedEveryRun) {
    testing::TempDir dir;
    // Random bytes hardly compress, so the middle of the file lies well inside the pixel data. At
    // 384 dots the image fits the default model, which leaves the damage as the only reason to
    // refuse it. The fixed seed gives the same noise each time.
    Pixels noise{384, 2000, 1, std::vector<std::uint8_t>(384 * 2000)};
    std::mt19937 random(7);
    for (auto& v : noise.bytes) v = static_cast<std::uint8_t>(random());
    testing::save(noise, dir / "gray.png");
    std::string bytes;
    {
        std::ifstream in(dir / "gray.png", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Flips a single bit and keeps the file's length, so the damage shows only in the data itself,
    // not as a missing end.
    bytes[bytes.size() / 2] ^= 0x10;
    std::ofstream(dir / "gray.png", std::ios::binary | std::ios::trunc) << bytes;
    VirtualPrinter printer;
    for (int run = 0; run < 8; ++run) {
        auto result = testing::run(
            {testing::cli_path(), "-a", printer.port(), "-i", (dir / "gray.png").string()});
        EXPECT_EQ(result.status, 1) << "run " << run << ": " << result.err;
    }
    // The printer is shared by the eight runs, so this one check covers them together.
    EXPECT_TRUE(printer.received().empty());
}

// The width is tested from the header: a file declaring a huge, wide image with next to no data
// is refused for its width, not for its damage, and at once.
TEST(Command, TooWideIsRefusedBeforeDecoding) {
    testing::TempDir dir;
    // 1992 and 65535 are kMaxRowDots and kMaxRows, the most that a row frame and a row index can
    // carry. The image is thus within the protocol's limits and too wide only for the model.
    std::ofstream(dir / "wide.png", std::ios::binary) << testing::png_declaring(1992, 65535);
    VirtualPrinter printer;
    auto result = testing::run(
        {testing::cli_path(), "-a", printer.port(), "-i", (dir / "wide.png").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Image width too big for B21\n");
    EXPECT_TRUE(printer.received().empty());
}

// Images from a pipe print like files: standard input, and a process substitution.
TEST(Command, ImageFromAPipePrints) {
    testing::TempDir dir;
    const Pixels source = testing::pattern(96, 20, 5);
    testing::save(source, dir / "label.png");
    // bash -c assigns the arguments after the script to $0, $1 and $2: the command, the port and
    // the image. Bash is named outright because process substitution is not part of plain sh.
    for (const char* how : {"cat \"$2\" | \"$0\" -m d11 -d 3 -a \"$1\" -i /dev/stdin",
                            "\"$0\" -m d11 -d 3 -a \"$1\" -i <(cat \"$2\")"}) {
        // A new printer for each way of feeding the image, so that page 1 belongs to this run.
        VirtualPrinter printer;
        auto result = testing::run({"/bin/bash", "-c", how, testing::cli_path(), printer.port(),
                                    (dir / "label.png").string()});
        ASSERT_EQ(result.status, 0) << how << "\n" << result.err;
        EXPECT_EQ(testing::read_pixels(Image::load(printer.page(1).string())).bytes, source.bytes)
            << how;
    }
}

// Help and version that cannot be written out are not a success.
TEST(Command, HelpOrVersionThatCannotBeWrittenFails) {
    // On Linux, writes to /dev/full fail as if the disk were full; the second form starts the
    // command with standard output closed.
    for (const char* how : {"\"$0\" --help >/dev/full", "\"$0\" --version >&-"}) {
        auto result = testing::run({"/bin/bash", "-c", how, testing::cli_path()});
        EXPECT_EQ(result.status, 1) << how;
        EXPECT_EQ(result.err, "inkless: could not write to standard output\n") << how;
    }
}

// A reader of the log that goes away does not stop the print: the job is sent whole.
TEST(Command, ClosedLogReaderDoesNotStopThePrint) {
    testing::TempDir dir;
    testing::save(testing::pattern(96, 30), dir / "label.png");
    VirtualPrinter printer;
    int err[2];
    // With the only read end closed before the command starts, the child cannot inherit a reader,
    // and its writes to the log fail with a broken pipe. The -v option matters: it makes the
    // command write log lines during the job.
    ASSERT_EQ(::pipe(err), 0);
    ::close(err[0]);  // nobody reads the log
    const pid_t pid = testing::spawn(
        {testing::cli_path(), "-v", "-a", printer.port(), "-i", (dir / "label.png").string()}, 1,
        err[1]);
    ::close(err[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // An unhandled SIGPIPE would end the command by signal; checking this first gives a clear
    // message and makes WEXITSTATUS meaningful below.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The same count as for a job whose log is read: 30 rows and seven other frames, 37 in all.
    EXPECT_EQ(printer.received().size(), 5u + 30u + 2u);
}

}  // namespace
}  // namespace inkless
