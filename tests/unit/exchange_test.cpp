// The request-and-reply exchange over a scripted link: batches, split and late frames, error
// replies, frame errors that stick, the retry window and the traffic lines.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <regex>
#include <sstream>

#include "log/log.hpp"
#include "tests/support/case_name.hpp"
#include "tests/support/scripted_client.hpp"
#include "tests/support/test_access.hpp"

namespace inkless {
namespace {

using testing::cat;
using testing::hex;
using Access = PrinterClientTestAccess;

using testing::frame;

// A client on a scripted link, and the density request that most cases exchange.
struct Exchange : testing::ScriptedClient {
    using ScriptedClient::ScriptedClient;
    // The 16 is the distance from request code to expected reply type: request 0x21 plus 16 gives
    // 0x31, the type of kDensityReply. The payload is the single byte n.
    std::optional<NiimbotPacket> density(std::uint8_t n = 3) {
        return Access::transceive(client, RequestCodeEnum::SET_LABEL_DENSITY, {n}, 16);
    }
};

// The request code 0x21 seen in the written bytes plus the offset 16 that density() passes.
constexpr std::uint8_t kDensityReply = 0x31;

TEST(Exchange, ReplyInFirstReadIsReturnedAtOnce) {
    Exchange ex({frame(kDensityReply, {0x01})});
    auto reply = ex.density();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type(), kDensityReply);
    ASSERT_EQ(ex.log->writes.size(), 1u);
    // Two 55 bytes, type 21, length 01, data 03, checksum, two AA bytes. The checksum is the XOR
    // of type, length and data: 0x21 ^ 0x01 ^ 0x03 = 0x23.
    EXPECT_EQ(ex.log->writes[0], hex("55 55 21 01 03 23 AA AA"));
    // One read, asking for up to 1024 bytes. A second entry here would mean the client read on
    // after it already had its reply.
    EXPECT_EQ(ex.log->read_sizes, std::vector<std::size_t>{1024});
    EXPECT_TRUE(ex.pauses->empty());
}

// Both frames match the expected type, so the data byte tells them apart: 0x00 came first, 0x07
// last, and the last one wins.
TEST(Exchange, TwoRepliesInOneReadGiveTheLater) {
    Exchange ex({cat({frame(kDensityReply, {0x00}), frame(kDensityReply, {0x07})})});
    auto reply = ex.density();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->data(), Bytes{0x07});
}

TEST(Exchange, FrameOfAnotherTypeIsDroppedAndReplyBehindItReturned) {
    Exchange ex({cat({frame(0x02), frame(kDensityReply, {0x05})}), frame(0x02)});
    auto reply = ex.density();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->data(), Bytes{0x05});
    // An empty buffer shows that the 0x02 frame was cut out along with the reply, not left to
    // confuse the next exchange.
    EXPECT_TRUE(Access::packetbuf(ex.client).empty());
}

// In the client's default mode a frame cut short costs a full pause. The first read brings 3 of
// the 8 bytes, the attempt ends without a reply, and after 100 ms the second read brings the other
// 5.
TEST(Exchange, ReplySplitAcrossReadsIsCompletedByTheNextAttempt) {
    Bytes reply = frame(kDensityReply);
    Exchange ex({Bytes(reply.begin(), reply.begin() + 3), Bytes(reply.begin() + 3, reply.end())});
    auto got = ex.density();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->type(), kDensityReply);
    EXPECT_EQ(*ex.pauses, std::vector<int>{100});
    EXPECT_EQ(ex.log->read_sizes.size(), 2u);
}

// With whole_replies, the reads a reply takes and the pauses it costs, however the link cuts it.
struct WholeReplyCase {
    const char* name;
    // What the link hands out, one entry per read. An empty entry is a read that brings nothing,
    // and so is each read after the last entry.
    std::deque<Bytes> reads;
    bool answered;
    std::size_t reads_made;
    // The pauses asked for, in milliseconds and in order. They are recorded, not slept, so these
    // cases run at once.
    std::vector<int> pauses;
};

// Cuts the half-open range from..to out of a frame. The end is clamped to the size, but from is
// not, so it must not lie past the end.
Bytes piece(const Bytes& bytes, std::size_t from, std::size_t to) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(std::min(to, bytes.size())));
}

// Eight bytes long: 7 bytes of framing around one data byte, 55 55 31 01 01 31 AA AA. The cut
// points in the cases below count on that length.
const Bytes kReply = frame(kDensityReply);
const Bytes kOther = frame(0x02);

class WholeReplies : public ::testing::TestWithParam<WholeReplyCase> {};

// A read that leaves a frame begun is followed by another read without a pause, and a silent read
// ends the attempt. The request must not be written again however many reads the reply takes.
TEST_P(WholeReplies, ReadOnAtOnceWhileAFrameIsBegun) {
    const auto& c = GetParam();
    Exchange ex(c.reads, PrinterClient::Exchange::whole_replies);
    EXPECT_EQ(ex.density().has_value(), c.answered);
    EXPECT_EQ(ex.log->read_sizes.size(), c.reads_made);
    EXPECT_EQ(*ex.pauses, c.pauses);
    EXPECT_EQ(ex.log->writes.size(), 1u) << "the request is written once";
}

// In rest_never_comes the first attempt reads twice, once for the half frame and once for silence,
// and the five attempts after it read once each: 2 + 5 = 7 reads with 6 pauses. Plain silence has
// no frame to read on for, so it stays at 6 reads. In rest_after_a_silent_read the silence ends
// the first attempt, which costs the one pause, and the second attempt gets the rest.
INSTANTIATE_TEST_SUITE_P(
    Exchange, WholeReplies,
    ::testing::Values(
        WholeReplyCase{"in_two_halves", {piece(kReply, 0, 4), piece(kReply, 4, 8)}, true, 2, {}},
        WholeReplyCase{
            "header_alone_first", {piece(kReply, 0, 2), piece(kReply, 2, 8)}, true, 2, {}},
        WholeReplyCase{"in_three_pieces",
                       {piece(kReply, 0, 3), piece(kReply, 3, 6), piece(kReply, 6, 8)},
                       true,
                       3,
                       {}},
        WholeReplyCase{"behind_a_late_frame",
                       {cat({kOther, piece(kReply, 0, 5)}), piece(kReply, 5, 8)},
                       true,
                       2,
                       {}},
        // The reply settles the exchange; the next frame's start waits for the next request.
        WholeReplyCase{
            "reply_and_a_next_frame_begun", {cat({kReply, piece(kOther, 0, 3)})}, true, 1, {}},
        WholeReplyCase{"rest_after_a_silent_read",
                       {piece(kReply, 0, 4), {}, piece(kReply, 4, 8)},
                       true,
                       3,
                       {100}},
        WholeReplyCase{
            "rest_never_comes", {piece(kReply, 0, 4)}, false, 7, std::vector<int>(6, 100)},
        WholeReplyCase{"silence", {}, false, 6, std::vector<int>(6, 100)}),
    testing::CaseName());

TEST(Exchange, TricklingPrinterCannotHoldAnAttemptBeyondAFrame) {
    // Frames of another type, two bytes a read and out of step with them, so that every read
    // ends one frame and begins the next: for longer than six attempts may last.
    Bytes stream;
    // 600 frames of 8 bytes make a stream of 4800 bytes.
    for (int n = 0; n < 600; ++n) stream.insert(stream.end(), kOther.begin(), kOther.end());
    // A single byte goes first to put the two-byte reads out of step with the 8-byte frames, so
    // the buffer does not come out empty at a frame's end.
    std::deque<Bytes> reads{{stream[0]}};
    for (std::size_t i = 1; i + 1 < stream.size(); i += 2) reads.push_back(piece(stream, i, i + 2));
    Exchange ex(reads, PrinterClient::Exchange::whole_replies);
    EXPECT_FALSE(ex.density());
    EXPECT_EQ(*ex.pauses, std::vector<int>(6, 100));
    const std::size_t longest_frame = frame::kMaxData + frame::kOverhead;
    // An attempt makes its first read and then at most one more for each byte of the longest
    // frame. One length byte allows 255 data bytes at most, so with 7 of framing that is at most 6
    // * (1 + 262) = 1578 reads. The script holds 2400, so it is the bound that stops the client,
    // not the end of the stream.
    EXPECT_EQ(ex.log->read_sizes.size(), 6 * (1 + longest_frame));
}

// The sixth attempt is followed by a pause too, which is why there are as many pauses as reads.
// The result is then an empty optional, not an exception.
TEST(Exchange, SilenceGivesSixAttemptsSixPausesAndAbsent) {
    Exchange ex;
    EXPECT_FALSE(ex.density());
    EXPECT_EQ(ex.log->read_sizes.size(), 6u);
    EXPECT_EQ(*ex.pauses, std::vector<int>(6, 100));
    EXPECT_EQ(ex.log->writes.size(), 1u) << "the request is written once";
}

TEST(Exchange, LateFrameWaitsInTheBufferForTheNextExchange) {
    Bytes late = frame(kDensityReply, {0x09});
    // Six bytes and five silent reads use up the six attempts of the first exchange. The seventh
    // entry, the last two bytes, is therefore first seen by the second exchange.
    Exchange ex({Bytes(late.begin(), late.begin() + 6),
                 {},
                 {},
                 {},
                 {},
                 {},
                 Bytes(late.begin() + 6, late.end())});
    EXPECT_FALSE(ex.density());
    EXPECT_EQ(Access::packetbuf(ex.client), Bytes(late.begin(), late.begin() + 6));
    // The frame completed here began during the first request. Its type matches, so it is taken as
    // the answer to the second.
    auto reply = ex.density();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->data(), Bytes{0x09});
    EXPECT_TRUE(Access::packetbuf(ex.client).empty());
}

TEST(Exchange, LateFrameOfAnotherTypeIsDroppedByTheNextExchange) {
    Bytes late = frame(0x14);
    // Same timing as above: six reads for the first exchange, then the rest of the 0x14 frame
    // together with the real reply for the second.
    Exchange ex({Bytes(late.begin(), late.begin() + 5),
                 {},
                 {},
                 {},
                 {},
                 {},
                 cat({Bytes(late.begin() + 5, late.end()), frame(kDensityReply)})});
    EXPECT_FALSE(ex.density());
    EXPECT_TRUE(ex.density());
}

struct FailingBatch {
    const char* name;
    Bytes batch;
    bool unsupported;
};

class FailingBatches : public ::testing::TestWithParam<FailingBatch> {};

// The whole batch is looked at before a reply is returned, so an error frame fails the exchange
// even when a matching reply stands in front of it.
TEST_P(FailingBatches, FailWhereverTheFrameStands) {
    Exchange ex({GetParam().batch});
    if (GetParam().unsupported) {
        EXPECT_THROW(ex.density(), UnsupportedReply);
    } else {
        EXPECT_THROW(ex.density(), ErrorReply);
    }
}

// Type 219 raises ErrorReply and type 0 raises UnsupportedReply, alone or next to a valid reply.
INSTANTIATE_TEST_SUITE_P(
    Exchange, FailingBatches,
    ::testing::Values(
        FailingBatch{"error_after_reply", cat({frame(kDensityReply), frame(219)}), false},
        FailingBatch{"error_before_reply", cat({frame(219), frame(kDensityReply)}), false},
        FailingBatch{"error_alone", frame(219, {}), false},
        FailingBatch{"unsupported", frame(0), true},
        FailingBatch{"unsupported_after_reply", cat({frame(kDensityReply), frame(0)}), true}),
    testing::CaseName());

TEST(Exchange, BufferOfFourBytesCutsNothing) {
    const Bytes whole = frame(kDensityReply);
    // The whole frame has 8 bytes, so none of these lengths completes it. At 4 bytes the length
    // byte is already there, but recv() must return no packet and leave the bytes as they are.
    for (std::size_t n : {4u, 5u, 6u}) {
        Bytes partial(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        Exchange ex({partial});
        EXPECT_TRUE(Access::recv(ex.client).empty()) << n << " bytes";
        EXPECT_EQ(Access::packetbuf(ex.client), partial);
    }
}

TEST(Exchange, FrameErrorSticksToTheClient) {
    // The XOR of 0x31, 0x01 and 0x01 is 0x31, but this frame carries 0x30 as its checksum.
    Bytes bad = hex("55 55 31 01 01 30 AA AA");
    Exchange ex({cat({frame(0x02), bad, frame(kDensityReply)}), frame(kDensityReply)});
    EXPECT_THROW(ex.density(), FrameError);
    // The frame cut before it is gone; the failing one and all behind it stay.
    EXPECT_EQ(Access::packetbuf(ex.client), cat({bad, frame(kDensityReply)}));
    // The new read is added behind the bad frame, which is still first in the buffer, so a good
    // reply cannot be reached and the same error comes up again.
    EXPECT_THROW(ex.density(), FrameError);
    EXPECT_EQ(ex.log->writes.size(), 2u) << "the second request is still written";
}

TEST(Exchange, NoiseWithLargeLengthByteHidesRepliesUntilItFails) {
    // Byte 3 of the noise claims 0xF0 data bytes: nothing is cut before 247 bytes are buffered.
    Bytes noise = hex("13 37 C0 F0 EE");
    // The first exchange buffers 5 + 8 = 13 bytes, short of the 240 + 7 = 247 that the noise
    // claims, and spends its six reads. The 240 zeros then bring the buffer to 253, enough to cut
    // a frame, and the check of that frame fails.
    Exchange ex({cat({noise, frame(kDensityReply)}), {}, {}, {}, {}, {}, Bytes(240, 0x00)});
    EXPECT_FALSE(ex.density()) << "the reply waits unseen behind the noise";
    EXPECT_EQ(Access::packetbuf(ex.client).size(), noise.size() + 8);
    EXPECT_THROW(ex.density(), FrameError);
}

TEST(Exchange, OversizedRequestIsRefusedBeforeAnythingIsWritten) {
    Exchange ex({frame(kDensityReply)});
    // A frame has one byte for its length, so 256 data bytes are one too many. The check comes
    // before any traffic, and the scripted reply stays unread.
    EXPECT_THROW(
        Access::transceive(ex.client, RequestCodeEnum::SET_LABEL_DENSITY, Bytes(256, 1), 16),
        ArgumentError);
    EXPECT_TRUE(ex.log->writes.empty());
    EXPECT_TRUE(ex.log->read_sizes.empty());
}

TEST(Exchange, ReplyTypeAboveByteRangeMatchesNothing) {
    // 64 + 200 = 264; a frame of type 8 (264 mod 256) must not be taken for it.
    Exchange ex({frame(8), frame(8)});
    // The first 200 is the payload and the second is the offset added to the request code. Six
    // reads show that neither frame of type 8 ended the exchange early.
    EXPECT_FALSE(Access::transceive(ex.client, RequestCodeEnum::GET_INFO, {200}, 200));
    EXPECT_EQ(ex.log->read_sizes.size(), 6u);
}

TEST(Exchange, RealPausesMakeTheRetryWindow) {
    auto log = std::make_shared<testing::ScriptedTransport::Log>();
    // Built without the scripted client's pause recorder, so the client really sleeps.
    PrinterClient client(std::make_unique<testing::ScriptedTransport>(std::deque<Bytes>{}, log));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Access::transceive(client, RequestCodeEnum::START_PRINT, {1}));
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Six pauses of 100 ms make 0.6 s. The lower bound leaves a little for timer rounding, the
    // upper one leaves room for a busy machine.
    EXPECT_GE(seconds, 0.58);
    EXPECT_LT(seconds, 1.5);
}

class TrafficLog : public ::testing::Test {
  protected:
    void SetUp() override {
        log::configure(true, std::make_shared<spdlog::sinks::ostream_sink_st>(out));
    }
    // The sink holds a reference to out, and the logger outlives the fixture. Turning the level
    // off keeps later tests from writing into a stream that is gone.
    void TearDown() override { log::logger().set_level(spdlog::level::off); }
    std::ostringstream out;
};

TEST_F(TrafficLog, SendAndRecvLinesInTheLogFormat) {
    // The two bytes behind the reply begin another frame. They must not show up in the log, since
    // a recv line is written for a whole frame.
    Exchange ex({cat({frame(kDensityReply), hex("55 55")})});
    ex.density();
    // The raw string holds real line breaks, so the newline after each record is matched too. Only
    // the source line number is left open, and regex_match allows nothing before or after the two
    // lines.
    const std::regex line(
        R"(DEBUG \| protocol\.printer:_log_buffer:\d+ - send: 55:55:21:01:03:23:aa:aa
DEBUG \| protocol\.printer:_log_buffer:\d+ - recv: 55:55:31:01:01:31:aa:aa
)");
    EXPECT_TRUE(std::regex_match(out.str(), line)) << out.str();
}

TEST_F(TrafficLog, NothingAtInfo) {
    // SetUp has switched debug output on, so this raises the threshold above the traffic lines.
    log::logger().set_level(spdlog::level::info);
    Exchange ex({frame(kDensityReply)});
    ex.density();
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace inkless
