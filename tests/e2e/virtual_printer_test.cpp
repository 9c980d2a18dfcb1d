// The library's client against the virtual printer over a real pseudo-terminal: what comes out
// of the printer, and each fault the printer can be told to show.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "protocol/raster.hpp"
#include "tests/support/case_name.hpp"
#include "tests/support/images.hpp"
#include "tests/support/process.hpp"

namespace inkless {
namespace {

using testing::Pixels;
using testing::VirtualPrinter;
using Clock = std::chrono::steady_clock;

// Seconds elapsed since t, taken from the steady clock so that a change of the system time during
// a test cannot upset the bounds checked below.
double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

Image image_of(const Pixels& p) { return Image::from_pixels(p.width, p.height, p.bands, p.bytes); }

// The parameter is the page width in dots, packed eight to a byte. Widths 96 and 384 fill 12 and
// 48 whole bytes, while 1 and 10 end in a partly used byte.
class PageMatchesSource : public ::testing::TestWithParam<int> {};

TEST_P(PageMatchesSource, PixelForPixel) {
    const int width = GetParam();
    Pixels source = testing::pattern(width, 24, static_cast<unsigned>(width));
    VirtualPrinter printer;
    {
        // The block ends the client and the transport it owns before the page is read back.
        PrinterClient client(std::make_unique<SerialTransport>(printer.port()));
        client.print_image(image_of(source), 3);
    }
    Pixels page = testing::read_pixels(Image::load(printer.page(1).string()));
    ASSERT_EQ(page.width, width);
    ASSERT_EQ(page.height, 24);
    EXPECT_EQ(page.bytes, source.bytes);
    EXPECT_NE(printer.summary().find("24 rows received, 0 missing, 0 repeated"), std::string::npos)
        << printer.summary();
}

INSTANTIATE_TEST_SUITE_P(VirtualPrinter, PageMatchesSource, ::testing::Values(1, 10, 96, 384));

TEST(VirtualPrinter, MakesItsOutputFolder) {
    testing::TempDir dir;
    // Two levels that the test does not create, so the printer has to make the parent folder as
    // well.
    const auto out = dir / "not" / "yet";
    VirtualPrinter printer({"--out", out.string()});
    {
        PrinterClient client(std::make_unique<SerialTransport>(printer.port()));
        client.print_image(image_of(testing::pattern(8, 2)), 3);
    }
    printer.stop();
    EXPECT_TRUE(std::filesystem::exists(out / "page-001.png"));
    EXPECT_TRUE(std::filesystem::exists(out / "summary.txt"));
    // At the model's resolution: 203 dpi, 7992 pixels a metre each way.
    std::ifstream png(out / "page-001.png", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(png)), {});
    const auto at = bytes.find("pHYs");
    // Must stop here on failure: npos + 4 would wrap round to 3 and the checks below would read
    // unrelated bytes.
    ASSERT_NE(at, std::string::npos);
    // PNG stores numbers with the high byte first, so 7992 is 00 00 1F 38. Each char goes through
    // uint8_t because a signed char of 0x80 or more would spread ones into the higher bytes. In
    // pHYs the horizontal density follows the four-letter name, and the vertical one comes four
    // bytes later.
    auto be32 = [&](std::size_t i) {
        return (std::uint32_t(std::uint8_t(bytes[i])) << 24) |
               (std::uint32_t(std::uint8_t(bytes[i + 1])) << 16) |
               (std::uint32_t(std::uint8_t(bytes[i + 2])) << 8) | std::uint8_t(bytes[i + 3]);
    };
    EXPECT_EQ(be32(at + 4), 7992u);
    EXPECT_EQ(be32(at + 8), 7992u);
}

struct Fixture {
    explicit Fixture(std::vector<std::string> args)
        : printer(std::move(args)), client(std::make_unique<SerialTransport>(printer.port())) {}
    // Declared before the client on purpose: members are built in this order, and the client needs
    // the printer's port. They are destroyed in reverse, so the client goes while the printer is
    // still there.
    VirtualPrinter printer;
    PrinterClient client;
};

TEST(VirtualPrinterFaults, SilentRequestGivesNoReply) {
    Fixture f({"--silent", "GET_PRINT_STATUS"});
    auto start = Clock::now();
    EXPECT_THROW(f.client.get_print_status(), NoReply);
    // Only a lower bound: the client has to keep waiting for the reply, not give up at the first
    // empty read.
    EXPECT_GT(since(start), 3.2);
    EXPECT_TRUE(f.client.heartbeat().powerlevel.has_value()) << "other requests still answered";
}

TEST(VirtualPrinterFaults, ErrorAndUnsupportedReplies) {
    // A request can be given by name or by code; 0xDC is the one that heartbeat() sends.
    Fixture f({"--error", "SET_LABEL_DENSITY", "--unsupported", "0xDC"});
    EXPECT_THROW(f.client.set_label_density(3), ErrorReply);
    EXPECT_THROW(f.client.heartbeat(), UnsupportedReply);
}

// A busy printer is asked again until it is done: after each 0.5 s read and the 0.1 s pause with
// the waiting read, every 0.1 s plus the reply's time with the read that returns what arrived.
struct PollPace {
    const char* name;
    SerialTransport::ReadMode read_mode;
    // Both in seconds. The accepted ranges, 0.45 to 0.75 and 0.02 to 0.18, do not overlap, so a
    // read mode running at the other's pace fails.
    double spacing, tolerance;
};

class BusyPrinterPolls : public ::testing::TestWithParam<PollPace> {};

TEST_P(BusyPrinterPolls, UntilItIsDoneAtTheReadsPace) {
    VirtualPrinter printer({"--busy", "3"});
    {
        PrinterClient client(
            std::make_unique<SerialTransport>(printer.port(), GetParam().read_mode));
        client.print_image(image_of(testing::pattern(8, 2)), 3);
    }
    std::vector<double> polls;
    for (const auto& fr : printer.trace()) {
        // The whole frame is compared: 55:55 opens it, then come code f3, length 01, data 01 and
        // the checksum, f3 ^ 01 ^ 01 = f3, before the closing aa:aa.
        if (fr.direction == "in" && fr.hex == "55:55:f3:01:01:f3:aa:aa")
            polls.push_back(fr.seconds);
    }
    // Three busy answers and the final one make four polls. Without this check an empty trace
    // would skip the loop and pass.
    ASSERT_EQ(polls.size(), 4u);
    for (std::size_t i = 1; i < polls.size(); ++i) {
        EXPECT_NEAR(polls[i] - polls[i - 1], GetParam().spacing, GetParam().tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(
    VirtualPrinterFaults, BusyPrinterPolls,
    ::testing::Values(PollPace{"WaitingRead", SerialTransport::ReadMode::wait_for_length, 0.6,
                               0.15},
                      PollPace{"ReadAsArrived", SerialTransport::ReadMode::as_arrived, 0.1, 0.08}),
    testing::CaseName());

// A reply that arrives in two pieces is gathered over two reads.
TEST(VirtualPrinterFaults, SplitRepliesAreJoinedWhenReadAsArrived) {
    VirtualPrinter printer({"--split-ms", "50"});
    PrinterClient client(
        std::make_unique<SerialTransport>(printer.port(), SerialTransport::ReadMode::as_arrived));
    EXPECT_TRUE(client.allow_print_clear());
    EXPECT_EQ(client.get_print_status(), (PrintStatus{1, 50, 10}));
}

// Each of a job's eight exchanges (seven set-up and end requests, one end-of-print poll) has its
// reply cut in two 20 ms apart: the paced exchange pays a 0.1 s pause for each, whole replies
// only the 20 ms, so a job costs its fixed 0.3 s after the page and little more. The gap is wide
// enough that a busy machine still reads the first half alone (with 1 ms it often read both at
// once, and the paced run paid fewer pauses); the difference is the measure, as both runs slow
// alike.
TEST(VirtualPrinterFaults, SplitRepliesCostNoPauseWithWholeReplies) {
    constexpr double kSplit = 0.02;
    const auto job_seconds = [](PrinterClient::Exchange exchange) {
        VirtualPrinter printer({"--model", "d11", "--split-ms", "20"});
        PrinterClient client(std::make_unique<SerialTransport>(
                                 printer.port(), SerialTransport::ReadMode::as_arrived),
                             exchange);
        const auto start = Clock::now();
        client.print_image(image_of(testing::pattern(96, 200)), 3);
        return since(start);
    };
    const double whole = job_seconds(PrinterClient::Exchange::whole_replies);
    const double paced = job_seconds(PrinterClient::Exchange::paced);
    EXPECT_LT(whole, 0.3 + 8 * kSplit + 0.4);
    EXPECT_GT(paced - whole, 8 * (0.1 - kSplit) * 0.6);
}

// At 115200 baud, 400 rows of 96 dots (10 kB of frames) take most of a second to go in.
TEST(VirtualPrinter, BaudPacesWhatItTakesIn) {
    VirtualPrinter printer({"--baud", "115200"});
    {
        PrinterClient client(std::make_unique<SerialTransport>(printer.port()));
        client.print_image(image_of(testing::pattern(96, 400)), 3);
    }
    std::vector<double> rows;
    for (const auto& fr : printer.trace()) {
        // 0x85 is 133, the code of a raster row.
        if (fr.direction == "in" && fr.hex.starts_with("55:55:85:")) rows.push_back(fr.seconds);
    }
    // Also guards front() and back(), which must not be called on an empty vector.
    ASSERT_EQ(rows.size(), 400u);
    // A row frame is 25 bytes: 7 of framing, 6 of row header and 12 of dots. From first to last
    // row that is 399 * 25 = 9975 bytes, about 0.87 s at ten bits a byte. An unpaced
    // pseudo-terminal would fall below the lower bound.
    EXPECT_GT(rows.back() - rows.front(), 0.6);
    EXPECT_LT(rows.back() - rows.front(), 3.0);
}

TEST(VirtualPrinterFaults, SplitRepliesAreJoined) {
    // The same split as above, but with the transport's default read mode.
    Fixture f({"--split-ms", "50"});
    EXPECT_TRUE(f.client.allow_print_clear());
    EXPECT_EQ(f.client.get_print_status(), (PrintStatus{1, 50, 10}));
}

TEST(VirtualPrinterFaults, GarbageBeforeAReplyIsAFrameError) {
    Fixture f({"--garbage-before", "HEARTBEAT"});
    EXPECT_THROW(f.client.heartbeat(), FrameError);
}

TEST(VirtualPrinterFaults, DelayedReplyIsStillTaken) {
    // Longer than one 0.5 s read, so a read that comes back empty must not end the request.
    Fixture f({"--delay-ms", "700"});
    auto start = Clock::now();
    EXPECT_TRUE(f.client.set_quantity(2));
    EXPECT_GT(since(start), 0.7);
}

TEST(VirtualPrinterFaults, HangUpInTheRasterRaisesThePlatformError) {
    VirtualPrinter printer({"--hangup-after-rows", "5"});
    PrinterClient client(std::make_unique<SerialTransport>(printer.port()));
    auto start = Clock::now();
    EXPECT_THROW(client.print_image(image_of(testing::pattern(96, 400)), 3), std::system_error);
    // A lost link has to surface as an error soon, not leave the client blocked with most of the
    // 400 rows unsent.
    EXPECT_LT(since(start), 10.0);
}

TEST(VirtualPrinterFaults, QueriesAnswerWithTheGivenValues) {
    Fixture f({"--info", "10=03", "--no-rfid", "--heartbeat", "00000000000000000503",
               "--print-status", "00 07 64 00"});
    EXPECT_EQ(f.client.get_info(InfoEnum::BATTERY), InfoValue(std::uint64_t{3}));
    // Not among the options above, so this and the serial number are the printer's default
    // answers.
    EXPECT_EQ(f.client.get_info(InfoEnum::SOFTVERSION), InfoValue(5.12));
    EXPECT_EQ(f.client.get_info(InfoEnum::DEVICESERIAL), InfoValue(std::string("120aff")));
    EXPECT_FALSE(f.client.get_rfid().has_value());
    // Of the ten bytes given, the ninth (5) supplies the first and last fields and the tenth (3)
    // the second; this length carries no value for the third.
    EXPECT_EQ(f.client.heartbeat(), (HeartbeatInfo{5, 3, std::nullopt, 5}));
    // The first two bytes form one number, 00 07 = 7; then 64 is 100 and 00 is 0.
    EXPECT_EQ(f.client.get_print_status(), (PrintStatus{7, 100, 0}));
}

// --help names the answers a printer started without options gives, and they are the ones it
// gives.
TEST(VirtualPrinter, HelpListsTheDefaultAnswers) {
    const auto help = testing::run({testing::virtual_printer_path(), "--help"});
    EXPECT_EQ(help.status, 0);
    // Entries ending in a newline pin the whole value; the other two only require the option to be
    // listed.
    for (const char* line : {"  --info 10=04\n", "  --info 11=120aff\n", "  --heartbeat ",
                             "  --print-status 0001320a\n", "  --rfid "}) {
        EXPECT_NE(help.out.find(line), std::string::npos) << line << " in " << help.out;
    }
    Fixture f({});
    EXPECT_EQ(f.client.get_info(InfoEnum::BATTERY), InfoValue(std::uint64_t{4}));
    EXPECT_EQ(f.client.get_info(InfoEnum::DEVICESERIAL), InfoValue(std::string("120aff")));
    EXPECT_EQ(f.client.get_print_status(), (PrintStatus{1, 50, 10}));
}

// The help is laid out as the commands' is, whichever CLI11 the release has (2.4's own layout
// puts a default in brackets with a space after it): defaults after "=", no line ending in a
// space, the footer after the options.
TEST(VirtualPrinter, HelpHasTheCommandsLayout) {
    const auto help = testing::run({testing::virtual_printer_path(), "--help"});
    ASSERT_EQ(help.status, 0);
    for (const char* text : {"Usage: inkless-virtual-printer [OPTIONS]\n\nOptions:\n",
                             "  --model TEXT:{b1,b18,b21,d11,d110}=b21\n", "  --out TEXT=.  ",
                             "  --info TEXT ...  ", "\n\nAnswers unless told otherwise"}) {
        EXPECT_NE(help.out.find(text), std::string::npos) << text << " in " << help.out;
    }
    EXPECT_EQ(help.out.find(" \n"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("[b21]"), std::string::npos) << help.out;
}

TEST(VirtualPrinter, ReportsDefectiveRows) {
    VirtualPrinter printer;
    {
        PrinterClient client(std::make_unique<SerialTransport>(printer.port()));
        // A page announced as 3 rows of 16 dots that gets a repeated, an out-of-range and a
        // short row: made by hand through the public requests and a raw link.
        client.start_page_print();
        // Height comes first here, whereas the summary puts width first: 16 x 3.
        client.set_dimension(3, 16);
    }
    {
        SerialTransport raw(printer.port());
        // The first two bytes are the row number and the dots start at the seventh. Row 0 comes
        // twice, row 9 lies beyond the 3 rows, and row 1 has one byte of dots where 16 dots need
        // two. The short row does not count as delivered, so rows 1 and 2 are both missing.
        for (const Bytes& data :
             {Bytes{0, 0, 0, 0, 0, 1, 0xFF, 0xFF}, Bytes{0, 0, 0, 0, 0, 1, 1, 1},
              Bytes{0, 9, 0, 0, 0, 1, 1, 1}, Bytes{0, 1, 0, 0, 0, 1, 1}}) {
            raw.write(NiimbotPacket(133, data).to_bytes());
        }
        raw.write(NiimbotPacket(0xE3, {1}).to_bytes());
        // The reply itself is dropped; waiting for it lets the printer take in the frames before
        // the link closes.
        raw.read(1024);
    }
    const std::string summary = printer.summary();
    EXPECT_NE(summary.find("16 x 3 dots, 4 rows received, 2 missing, 1 repeated, 1 out of range, "
                           "1 wrong length [DEFECTIVE]"),
              std::string::npos)
        << summary;
}

}  // namespace
}  // namespace inkless
