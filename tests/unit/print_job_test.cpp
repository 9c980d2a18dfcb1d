// The print job over a scripted link: the requests in their order, the rows, the pauses and
// the end-of-print poll, the limits and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stop_token>
#include <thread>

#include "tests/support/case_name.hpp"
#include "tests/support/scripted_client.hpp"
#include "tests/support/test_access.hpp"

namespace inkless {
namespace {

using testing::hex;

// The default data byte 0x01 reads as a true answer and 0x00 as a false one, so most callers need
// only give the reply type.
Bytes reply(std::uint8_t type, Bytes data = {0x01}) {
    return testing::frame(type, std::move(data));
}

// The printer's answers to one job, each arriving in the read after its request.
std::deque<Bytes> job_replies(int false_polls = 0, std::uint8_t answer = 0x01) {
    // One reply for each request that expects one, in the order sent: 0x31 answers 0x21, 0x33
    // answers 0x23, 0x02 answers 0x01, 0x04 answers 0x03, 0x14 answers 0x13 and 0xE4 answers 0xE3.
    // Rows get no answer, so nothing stands between 0x14 and 0xE4.
    std::deque<Bytes> r{reply(0x31, {answer}), reply(0x33, {answer}), reply(0x02, {answer}),
                        reply(0x04, {answer}), reply(0x14, {answer}), reply(0xE4, {answer})};
    for (int i = 0; i < false_polls; ++i) r.push_back(reply(0xF4, {0x00}));
    // The last poll is true whatever `answer` says. Without a true answer the job would go on
    // polling until the script ran out and then fail with NoReply.
    r.push_back(reply(0xF4, {0x01}));
    return r;
}

struct Job : testing::ScriptedClient {
    using ScriptedClient::ScriptedClient;
    std::vector<std::string> written() const {
        std::vector<std::string> out;
        for (const auto& w : log->writes) out.push_back(to_hex(w, " "));
        return out;
    }
};

// One channel with 255 as white, so no pixel prints. A width or height of zero gives an empty
// buffer, which the tests of empty images rely on.
Image blank(int width, int height) {
    return Image::from_pixels(
        width, height, 1,
        std::vector<std::uint8_t>(
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 255));
}

// Ten columns take two bytes, and the six spare bits are on the left: three black pixels at the
// left edge become bits 000000 1110000000, or 03 80. The byte before the closing aa aa is the XOR
// of type, length and data; for the dimension frame 13^04^00^02^00^0a is 1f.
TEST(PrintJob, WorkedExampleByteForByte) {
    std::vector<std::uint8_t> px(20, 255);
    px[0] = px[1] = px[2] = 0;
    Job job(job_replies());
    job.client.print_image(Image::from_pixels(10, 2, 1, px), 3);
    EXPECT_EQ(job.written(), (std::vector<std::string>{
                                 "55 55 21 01 03 23 aa aa",
                                 "55 55 23 01 01 23 aa aa",
                                 "55 55 01 01 01 01 aa aa",
                                 "55 55 03 01 01 03 aa aa",
                                 "55 55 13 04 00 02 00 0a 1f aa aa",
                                 "55 55 85 08 00 00 00 00 00 01 03 80 0f aa aa",
                                 "55 55 85 08 00 01 00 00 00 01 00 00 8d aa aa",
                                 "55 55 e3 01 01 e3 aa aa",
                                 "55 55 f3 01 01 f3 aa aa",
                             }));
    // The first poll is answered true, so 300 is the only pause; each false answer would add a
    // 100.
    EXPECT_EQ(*job.pauses, std::vector<int>{300});
    // Rows are written between exchanges: no read follows a row.
    EXPECT_EQ(job.log->read_sizes.size(), 7u);
}

// Height 240 goes out as 00 f0 ahead of width 384 as 01 80. With two unequal sides, a swap of the
// two would show in the bytes.
TEST(PrintJob, DimensionsGoHeightFirst) {
    Job job(job_replies());
    job.client.print_image(blank(384, 240), 5);
    EXPECT_EQ(job.written()[0], "55 55 21 01 05 25 aa aa");
    EXPECT_EQ(job.written()[4], "55 55 13 04 00 f0 01 80 66 aa aa");
    // Five set-up requests, one frame for each row, then the end of the page and one end-of-print
    // poll.
    EXPECT_EQ(job.log->writes.size(), 5u + 240u + 2u);
    for (int y = 0; y < 240; ++y) {
        const Bytes& row = job.log->writes[5 + static_cast<std::size_t>(y)];
        // 384 columns pack into 48 bytes. Six bytes go before them in the frame's data, starting
        // with the row number, and seven frame it: two head, type, length, checksum and two tail.
        ASSERT_EQ(row.size(), 61u);
        // The row number is two bytes, high byte first, right after the head, type and length.
        EXPECT_EQ((row[4] << 8) | row[5], y) << "rows in order, none skipped";
    }
}

TEST(PrintJob, PollRepeatsEndOfPrintUntilTrue) {
    Job job(job_replies(3));
    job.client.print_image(blank(8, 1), 3);
    int end_prints = 0;
    for (const auto& w : job.written()) end_prints += w == "55 55 f3 01 01 f3 aa aa";
    // Three false answers and the true one that ends the polling, each to a request of its own.
    EXPECT_EQ(end_prints, 4);
    EXPECT_EQ(*job.pauses, (std::vector<int>{300, 100, 100, 100}));
}

// All six answers before the poll are false here, and the job still sends its rows and closes the
// page. Only the answer to the end-of-print request steers it.
TEST(PrintJob, FalseAnswersDoNotStopTheJob) {
    auto replies = job_replies(0, 0x00);
    replies.back() = reply(0xF4, {0x01});
    Job job(replies);
    job.client.print_image(blank(8, 2), 3);
    EXPECT_EQ(job.log->writes.size(), 5u + 2u + 2u);
}

// A height of zero is sent as it is, and the end of the page follows the dimensions directly:
// seven writes and no row frame.
TEST(PrintJob, NoRowsStillClosesThePage) {
    Job job(job_replies());
    job.client.print_image(blank(16, 0), 3);
    EXPECT_EQ(job.written()[4], "55 55 13 04 00 00 00 10 07 aa aa");
    EXPECT_EQ(job.written()[5], "55 55 e3 01 01 e3 aa aa");
    EXPECT_EQ(job.log->writes.size(), 7u);
}

struct LimitCase {
    const char* name;
    int width;
    int height;
    std::size_t writes_before_failure;  // 0: the job completes
};

class Limits : public ::testing::TestWithParam<LimitCase> {};

// Each case either prints whole or stops after a known number of writes, which tells at which step
// the limit is checked.
TEST_P(Limits, WhatReachesThePrinter) {
    const auto& c = GetParam();
    Job job(job_replies());
    Image image = blank(c.width, c.height);
    if (c.writes_before_failure == 0) {
        job.client.print_image(image, 3);
        EXPECT_EQ(job.log->writes.size(), 5u + static_cast<std::size_t>(c.height) + 2u);
    } else {
        EXPECT_THROW(job.client.print_image(image, 3), ArgumentError);
        EXPECT_EQ(job.log->writes.size(), c.writes_before_failure);
    }
}

// A frame's length is one byte, so its data ends at 255: 1992 columns are 249 bytes plus the six
// before them, exactly 255, while 1993 need 250 and make 256. That shows only when the first row
// is built, after five requests. A side of 65536 does not fit the two bytes of the dimension
// request, so that request is never written and four stand.
INSTANTIATE_TEST_SUITE_P(PrintJob, Limits,
                         ::testing::Values(LimitCase{"width_1992_fits", 1992, 2, 0},
                                           LimitCase{"width_1993_at_first_row", 1993, 2, 5},
                                           LimitCase{"width_0_at_first_row", 0, 2, 5},
                                           LimitCase{"height_65536_before_dimension", 1, 65536, 4},
                                           LimitCase{"width_65536_before_dimension", 65536, 1, 4}),
                         testing::CaseName());

// 255 bytes of data, the most a length byte can tell, and seven of framing.
TEST(PrintJob, LongestRowFrameIs262Bytes) {
    Job job(job_replies());
    job.client.print_image(blank(1992, 1), 3);
    EXPECT_EQ(job.log->writes[5].size(), 262u);
}

// 65535 is the largest height two bytes hold, sent as ff ff.
TEST(PrintJob, TallestImageIsAccepted) {
    Job job(job_replies());
    job.client.print_image(blank(1, 65535), 3);
    EXPECT_EQ(job.written()[4], "55 55 13 04 ff ff 00 01 16 aa aa");
    EXPECT_EQ(job.log->writes.size(), 5u + 65535u + 2u);
}

// The nearest values outside 1 to 5. The density is checked before the first write, so a refused
// job leaves the printer untouched.
TEST(PrintJob, DensityOutsideRangeSendsNothing) {
    for (int density : {0, 6}) {
        Job job(job_replies());
        EXPECT_THROW(job.client.print_image(blank(8, 1), density), ArgumentError);
        EXPECT_TRUE(job.log->writes.empty());
    }
}

// Settings held to a model are what the job sends: its first request is their density.
TEST(PrintJob, SettingsSendTheirDensity) {
    // The d11 is asked for 5 and gets 3, its density being capped by the model; the b21 takes 5 as
    // asked, and a lower value passes unchanged.
    struct Case {
        const char* model;
        int asked;
        const char* first;
    } cases[] = {
        {"d11", 5, "55 55 21 01 03 23 aa aa"},
        {"b21", 5, "55 55 21 01 05 25 aa aa"},
        {"b21", 2, "55 55 21 01 02 22 aa aa"},
    };
    for (const Case& c : cases) {
        Job job(job_replies());
        job.client.print_image(blank(8, 1), PrintSettings(find_model(c.model).value(), c.asked));
        // Fatal, because front() on an empty list is undefined behaviour.
        ASSERT_FALSE(job.written().empty()) << c.model;
        EXPECT_EQ(job.written().front(), c.first) << c.model << " at " << c.asked;
    }
}

// An image held to the printhead by its settings: one as wide passes whole; a wider one prints
// its middle columns where wider ones are centred, and is refused before anything is sent where
// they are not. Each image is black in `black` columns from `left` and white elsewhere, so a
// crop that is a column off prints a white column.
TEST(PrintJob, SettingsHoldTheImageToThePrinthead) {
    using Wider = PrintSettings::Wider;
    // The crop starts at half the excess, rounded down: 400 columns on a 384 head drop (400 - 384)
    // / 2 = 8 on the left, and 101 on a 96 head drop 2 on the left and 3 on the right. An image
    // narrower than the head, like the 20 columns here, is not widened.
    struct Case {
        const char* model;
        int width;
        Wider wider;
        int left;             // the first black column
        int black;            // black columns, which print: the printhead's width at most
        const char* refusal;  // null: it prints
    } cases[] = {
        {"b21", 384, Wider::refused, 0, 384, nullptr},
        {"b21", 384, Wider::centred, 0, 384, nullptr},
        {"d11", 96, Wider::refused, 0, 96, nullptr},
        {"b21", 400, Wider::centred, 8, 384, nullptr},
        {"d110", 101, Wider::centred, 2, 96, nullptr},
        {"d11", 20, Wider::centred, 0, 20, nullptr},
        {"b21", 385, Wider::refused, 0, 384, "Image width too big for B21"},
        {"d11", 97, Wider::refused, 0, 96, "Image width too big for D11"},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.model) + " " + std::to_string(c.width) +
                                 (c.wider == Wider::centred ? " centred" : " refused");
        constexpr int kRows = 2;
        std::vector<std::uint8_t> px(static_cast<std::size_t>(c.width) * kRows, 255);
        for (int y = 0; y < kRows; ++y) {
            // Only the columns expected to print are black. For the 400 wide image the second
            // row's black starts at pixel 400 + 8 = 408.
            std::fill_n(px.begin() + y * c.width + c.left, c.black, 0);
        }
        const Image image = Image::from_pixels(c.width, kRows, 1, px);
        const PrintSettings settings(find_model(c.model).value(), 3, c.wider);
        Job job(job_replies());
        if (c.refusal) {
            try {
                job.client.print_image(image, settings);
                // Reached only if nothing was thrown, so a job that wrongly prints is reported
                // too.
                ADD_FAILURE() << name << " printed";
            } catch (const ArgumentError& e) {
                EXPECT_STREQ(e.what(), c.refusal) << name;
            }
            EXPECT_TRUE(job.log->writes.empty()) << name;
            continue;
        }
        job.client.print_image(image, settings);
        // An all-black image of the expected width, printed through the plain density call, gives
        // the frames to match. Comparing every write also checks that the dimension request
        // carries the cropped width, not the original one.
        Job black(job_replies());
        black.client.print_image(
            Image::from_pixels(
                c.black, kRows, 1,
                std::vector<std::uint8_t>(static_cast<std::size_t>(c.black) * kRows, 0)),
            3);
        EXPECT_EQ(job.written(), black.written()) << name;
    }
}

// With the last reply taken away, every request up to the end of the page is answered and only the
// poll meets silence.
TEST(PrintJob, SilenceDuringThePollIsNoReply) {
    auto replies = job_replies();
    replies.pop_back();
    Job job(replies);
    EXPECT_THROW(job.client.print_image(blank(8, 1), 3), NoReply);
}

// An answer is read from the first data byte, so a reply without data is an error and not taken as
// false.
TEST(PrintJob, EmptyReplyDataIsAFormatError) {
    Job job({reply(0x31, {})});
    EXPECT_THROW(job.client.set_label_density(3), ReplyFormatError);
}

// The two replies differ in which byte is zero: 02 00 must be true and 00 01 false. So any nonzero
// first byte means yes, and the second byte has no say.
TEST(PrintJob, SingleRequestsOnTheWire) {
    struct Case {
        std::function<bool(PrinterClient&)> call;
        const char* request;
        std::uint8_t reply_type;
    };
    const std::vector<Case> cases{
        {[](PrinterClient& c) { return c.set_label_type(1); }, "55 55 23 01 01 23 aa aa", 0x33},
        {[](PrinterClient& c) { return c.start_print(); }, "55 55 01 01 01 01 aa aa", 0x02},
        {[](PrinterClient& c) { return c.start_page_print(); }, "55 55 03 01 01 03 aa aa", 0x04},
        {[](PrinterClient& c) { return c.end_page_print(); }, "55 55 e3 01 01 e3 aa aa", 0xE4},
        {[](PrinterClient& c) { return c.end_print(); }, "55 55 f3 01 01 f3 aa aa", 0xF4},
    };
    for (const auto& c : cases) {
        Job yes({reply(c.reply_type, {0x02, 0x00})});
        EXPECT_TRUE(c.call(yes.client)) << c.request;
        EXPECT_EQ(yes.written(), std::vector<std::string>{c.request});
        Job no({reply(c.reply_type, {0x00, 0x01})});
        EXPECT_FALSE(c.call(no.client)) << c.request;
    }
    // Bad arguments are refused before a frame is written, so one client with no replies serves
    // all three calls.
    Job label;
    EXPECT_THROW(label.client.set_label_type(4), ArgumentError);
    EXPECT_THROW(label.client.set_label_type(0), ArgumentError);
    EXPECT_THROW(label.client.set_dimension(-1, 5), ArgumentError);
    EXPECT_TRUE(label.log->writes.empty());
}

// Making the generator does not throw; the first next() does. This is why the zero-width job in
// the limits above fails only after its five set-up requests.
TEST(PrintJob, ImageIsConvertedWhenTheFirstRowIsAskedFor) {
    Job job;
    // An image with rows but no columns cannot be converted: only asking for a row shows it.
    auto unconvertible = PrinterClientTestAccess::encode_image(job.client, blank(0, 2));
    EXPECT_THROW(unconvertible.next(), ArgumentError);
}

TEST(PrintJob, RowFramesComeTopRowFirst) {
    Job job;
    auto frames = PrinterClientTestAccess::encode_image(job.client, blank(10, 3));
    for (int y = 0; y < 3; ++y) {
        auto f = frames.next();
        ASSERT_TRUE(f);
        EXPECT_EQ(f->type(), 133);
        // The low byte of the row number, enough for three rows. After the last row next() comes
        // back empty.
        EXPECT_EQ(f->data()[1], y);
    }
    EXPECT_FALSE(frames.next());
}

}  // namespace
}  // namespace inkless

namespace inkless {
namespace {

// A link that asks the job to stop once it has seen `rows` raster rows.
struct StopAfterRows : testing::ScriptedTransport {
    StopAfterRows(std::deque<Bytes> reads, std::shared_ptr<Log> log, std::stop_source& source,
                  int rows)
        : ScriptedTransport(std::move(reads), std::move(log)), _source(source), _rows(rows) {}
    std::size_t write(std::span<const std::uint8_t> data) override {
        // The type byte follows the two head bytes, and 133 is a raster row (0x85). The count goes
        // down only for rows, as the earlier tests short-circuit. The stop is asked before the row
        // is passed on, yet that row is still written: with three rows asked, the job ends before
        // the fourth.
        if (data.size() > 2 && data[2] == 133 && --_rows == 0) _source.request_stop();
        return ScriptedTransport::write(data);
    }
    std::stop_source& _source;
    int _rows;
};

TEST(StoppedPrint, StopsBetweenRows) {
    std::stop_source source;
    auto log = std::make_shared<testing::ScriptedTransport::Log>();
    // The client owns the link, while the log is shared so that the test can read it afterwards.
    // The link keeps a reference to the source, which therefore has to outlive the client.
    PrinterClient client(std::make_unique<StopAfterRows>(job_replies(), log, source, 3));
    EXPECT_THROW(client.print_image(blank(8, 10), 3, source.get_token()), PrintStopped);
    EXPECT_EQ(log->writes.size(), 5u + 3u) << "the five set-up requests and three rows";
}

// A link that asks the job to stop once `writes` frames have been written.
struct StopAfterWrites : testing::ScriptedTransport {
    StopAfterWrites(std::deque<Bytes> reads, std::shared_ptr<Log> log, std::stop_source& source,
                    std::size_t writes)
        : ScriptedTransport(std::move(reads), log), _log(log), _source(source), _writes(writes) {}
    std::size_t write(std::span<const std::uint8_t> data) override {
        const std::size_t n = ScriptedTransport::write(data);
        // Looked at after the write, so the count includes the frame just sent and the stop falls
        // before the next one.
        if (_log->writes.size() == _writes) _source.request_stop();
        return n;
    }
    std::shared_ptr<Log> _log;
    std::stop_source& _source;
    std::size_t _writes;
};

// A slow printer's set-up requests each take up to their retry window: a stop asked during one
// is honoured before the next is sent.
TEST(StoppedPrint, StopsBetweenSetUpRequests) {
    // The last round, a stop after the fifth request, checks the step from set-up to rows: not
    // even the first row may go out.
    for (std::size_t sent = 1; sent <= 5; ++sent) {
        std::stop_source source;
        auto log = std::make_shared<testing::ScriptedTransport::Log>();
        PrinterClient client(std::make_unique<StopAfterWrites>(job_replies(), log, source, sent));
        EXPECT_THROW(client.print_image(blank(8, 10), 3, source.get_token()), PrintStopped);
        EXPECT_EQ(log->writes.size(), sent) << "stop asked after request " << sent;
    }
}

TEST(StoppedPrint, StopBeforeTheJobSendsNothing) {
    std::stop_source source;
    source.request_stop();
    Job job(job_replies());
    EXPECT_THROW(job.client.print_image(blank(8, 2), 3, source.get_token()), PrintStopped);
    EXPECT_TRUE(job.log->writes.empty());
}

// A printer that answers "not yet" for ever holds the job until it is stopped, with real pauses.
TEST(StoppedPrint, EndlessPollEndsSoonAfterTheStop) {
    auto endless = job_replies();
    endless.pop_back();
    // Enough false answers that the script does not run dry before the stop, which would end the
    // job with NoReply instead.
    for (int i = 0; i < 1000; ++i) endless.push_back(reply(0xF4, {0x00}));
    auto log = std::make_shared<testing::ScriptedTransport::Log>();
    PrinterClient client(std::make_unique<testing::ScriptedTransport>(endless, log));
    std::stop_source source;
    std::thread stopper([&source] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        source.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(client.print_image(blank(8, 2), 3, source.get_token()), PrintStopped);
    // EXPECT_THROW catches whatever the job throws, so the join is reached in every case. A thread
    // destroyed while still joinable would terminate the program.
    stopper.join();
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The clock starts just after the stopper thread does, so the time measured can fall a little
    // short of 800 ms; the bound leaves room for that.
    EXPECT_GT(s, 0.7);
    EXPECT_LT(s, 1.8) << "more than a second after the stop";
    // Nine writes are a job whose first poll ends it: five set-up requests, two rows, the end of
    // the page and one poll. More than nine means the poll was repeated.
    EXPECT_GT(log->writes.size(), 5u + 2u + 2u) << "it was polling";
}

// Two false polls make both jobs go through the repeated pauses as well, so a live token may
// change neither the bytes nor the waiting.
TEST(StoppedPrint, TokenThatIsNotStoppedPrintsAsWithout) {
    std::stop_source source;
    Job with(job_replies(2)), without(job_replies(2));
    with.client.print_image(blank(10, 3), 3, source.get_token());
    without.client.print_image(blank(10, 3), 3);
    EXPECT_EQ(with.log->writes, without.log->writes);
    EXPECT_EQ(*with.pauses, *without.pauses);
}

}  // namespace
}  // namespace inkless
