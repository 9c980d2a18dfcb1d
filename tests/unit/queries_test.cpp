// Device queries and the other requests: the worked exchanges, and the decoders' edges.
#include <gtest/gtest.h>

#include "protocol/reply_decoders.hpp"
#include "tests/support/case_name.hpp"
#include "tests/support/scripted_client.hpp"
#include "tests/support/test_access.hpp"

namespace inkless {
namespace {

using testing::hex;

using Client = testing::ScriptedClient;

using Result = std::variant<InfoValue, std::optional<RfidInfo>, HeartbeatInfo, bool, PrintStatus>;

// The hex strings are whole frames, checksum included, so a case pins the bytes on the wire as
// well as the decoded result.
struct WorkedCase {
    const char* name;
    std::function<Result(PrinterClient&)> call;
    const char* request;
    const char* reply;
    Result expected;
};

class WorkedExchanges : public ::testing::TestWithParam<WorkedCase> {};

TEST_P(WorkedExchanges, RequestReplyAndResult) {
    const auto& c = GetParam();
    Client cl({hex(c.reply)});
    Result got = c.call(cl.client);
    ASSERT_EQ(cl.log->writes.size(), 1u);
    EXPECT_EQ(cl.log->writes[0], hex(c.request));
    // Variants are equal only if they hold the same alternative, so an integer where a double is
    // expected fails even when the numbers agree. Doubles are compared exactly, with no tolerance.
    EXPECT_TRUE(got == c.expected);
}

// The type of the argument picks the alternative, which is why the cases spell out
// std::uint64_t{4} and std::string.
InfoValue value_of(std::variant<std::string, double, std::uint64_t> v) { return v; }

// The key given to get_info chooses the decoding, and the reply's type is 64 plus the key. Key 9
// is answered by type 49 and divides by 100: 02 00 is 512, giving 5.12. Key 11 turns the bytes
// into hex text. Keys 4 and 10 give a plain integer, 01 00 being 256. In the RFID reply 00 64
// comes before 00 07, yet RfidInfo lists 7 ahead of 100. The print status 00 01 32 0A splits into
// 1, 50 and 10.
INSTANTIATE_TEST_SUITE_P(
    Queries, WorkedExchanges,
    ::testing::Values(
        WorkedCase{"soft_version",
                   [](PrinterClient& p) -> Result { return p.get_info(InfoEnum::SOFTVERSION); },
                   "55 55 40 01 09 48 AA AA", "55 55 49 02 02 00 49 AA AA", value_of(5.12)},
        WorkedCase{"device_serial",
                   [](PrinterClient& p) -> Result { return p.get_info(InfoEnum::DEVICESERIAL); },
                   "55 55 40 01 0B 4A AA AA", "55 55 4B 03 12 0A FF AF AA AA",
                   value_of(std::string("120aff"))},
        WorkedCase{"key_without_member", [](PrinterClient& p) -> Result { return p.get_info(4); },
                   "55 55 40 01 04 45 AA AA", "55 55 44 02 01 00 47 AA AA",
                   value_of(std::uint64_t{256})},
        WorkedCase{"battery_as_number", [](PrinterClient& p) -> Result { return p.get_info(10); },
                   "55 55 40 01 0A 4B AA AA", "55 55 4A 01 04 4F AA AA",
                   value_of(std::uint64_t{4})},
        WorkedCase{"rfid", [](PrinterClient& p) -> Result { return p.get_rfid(); },
                   "55 55 1A 01 01 1A AA AA",
                   "55 55 1B 14 8A 3B 5C 7D 9E 1F 2A 4B 03 41 42 43 02 53 31 00 64 00 07 01 3E "
                   "AA AA",
                   std::optional<RfidInfo>(RfidInfo{"8a3b5c7d9e1f2a4b", "ABC", "S1", 7, 100, 1})},
        WorkedCase{"rfid_no_tag", [](PrinterClient& p) -> Result { return p.get_rfid(); },
                   "55 55 1A 01 01 1A AA AA", "55 55 1B 01 00 1A AA AA", std::optional<RfidInfo>()},
        WorkedCase{"heartbeat", [](PrinterClient& p) -> Result { return p.heartbeat(); },
                   "55 55 DC 01 01 DC AA AA",
                   "55 55 DD 0D 00 00 00 00 00 00 00 00 00 00 04 00 01 D5 AA AA",
                   HeartbeatInfo{0, 4, 0, 1}},
        WorkedCase{"allow_print_clear",
                   [](PrinterClient& p) -> Result { return p.allow_print_clear(); },
                   "55 55 20 01 01 20 AA AA", "55 55 30 01 01 30 AA AA", true},
        WorkedCase{"set_quantity_3", [](PrinterClient& p) -> Result { return p.set_quantity(3); },
                   "55 55 15 02 00 03 14 AA AA", "55 55 16 01 01 16 AA AA", true},
        WorkedCase{"set_quantity_65535",
                   [](PrinterClient& p) -> Result { return p.set_quantity(65535); },
                   "55 55 15 02 FF FF 17 AA AA", "55 55 16 01 00 17 AA AA", false},
        WorkedCase{"print_status", [](PrinterClient& p) -> Result { return p.get_print_status(); },
                   "55 55 A3 01 01 A3 AA AA", "55 55 B3 04 00 01 32 0A 8E AA AA",
                   PrintStatus{1, 50, 10}}),
    testing::CaseName());

TEST(Queries, GetInfoWithoutReplyIsAbsentAfterTheWindow) {
    Client cl;
    EXPECT_FALSE(cl.client.get_info(InfoEnum::BATTERY).has_value());
    // Silence gives an empty value here, not an exception, and only after six reads.
    EXPECT_EQ(cl.log->read_sizes.size(), 6u);
}

TEST(Queries, KeysFrom192CanNeverBeAnswered) {
    // 64 + 200 = 264: the printer's frame of type 8 (264 mod 256) is not the reply.
    Client cl({hex("55 55 08 01 01 08 AA AA")});
    EXPECT_FALSE(cl.client.get_info(200).has_value());
    Client top;
    EXPECT_FALSE(top.client.get_info(255).has_value());
    // Key 255 still fits the request's one data byte, so the request goes out although 64 + 255 =
    // 319 fits no type byte.
    EXPECT_EQ(top.log->writes[0], hex("55 55 40 01 FF BE AA AA"));
}

TEST(Queries, OutOfRangeArgumentsSendNothing) {
    // The ranges are checked before the write; 255 and 65535 are the last values let through.
    Client cl;
    EXPECT_THROW(cl.client.get_info(256), ArgumentError);
    EXPECT_THROW(cl.client.get_info(-1), ArgumentError);
    EXPECT_THROW(cl.client.set_quantity(65536), ArgumentError);
    EXPECT_THROW(cl.client.set_quantity(-1), ArgumentError);
    EXPECT_TRUE(cl.log->writes.empty());
}

// get_info is not in the list because it reports silence as an empty value. Each call gets a
// client of its own with no replies scripted.
TEST(Queries, NoReplyFailsEveryQueryButGetInfo) {
    const std::vector<std::function<void(PrinterClient&)>> calls{
        [](PrinterClient& p) { p.get_rfid(); }, [](PrinterClient& p) { p.heartbeat(); },
        [](PrinterClient& p) { p.allow_print_clear(); },
        [](PrinterClient& p) { p.set_quantity(1); },
        [](PrinterClient& p) { p.get_print_status(); }};
    for (const auto& call : calls) {
        Client cl;
        EXPECT_THROW(call(cl.client), NoReply);
    }
}

TEST(Queries, ClientStaysUsableAfterAFormatError) {
    // The first frame has a correct checksum but five data bytes where the status needs four, so
    // the framing accepts it and the decoder refuses it. The next call must then read the second
    // frame from its beginning: 00 02 00 00 gives 2, 0, 0.
    Client cl(
        {hex("55 55 B3 05 00 01 32 0A 00 8F AA AA"), hex("55 55 B3 04 00 02 00 00 B5 AA AA")});
    EXPECT_THROW(cl.client.get_print_status(), ReplyFormatError);
    EXPECT_EQ(cl.client.get_print_status(), (PrintStatus{2, 0, 0}));
}

// ---- The decoders on their own ----

TEST(Decode, BigEndianValues) {
    // No bytes at all count as 0.
    EXPECT_EQ(decode::big_endian({}), 0u);
    EXPECT_EQ(decode::big_endian(hex("02 00")), 512u);
    EXPECT_EQ(decode::big_endian(hex("01 00 00")), 65536u);
    EXPECT_EQ(decode::big_endian(hex("FF FF FF FF FF FF FF FF")), UINT64_MAX);
    // Nine bytes are refused for their number, since eight fill the 64-bit result; that their
    // value is 0 does not help.
    EXPECT_THROW(decode::big_endian(Bytes(9, 0)), ReplyFormatError);
    // 01 67 is 256 + 103 = 359.
    EXPECT_EQ(PrinterClientTestAccess::packet_to_int(NiimbotPacket(0x4A, hex("01 67"))), 359u);
}

TEST(Decode, InfoWithEmptyData) {
    EXPECT_EQ(decode::info(11, {}), value_of(std::string()));
    EXPECT_EQ(decode::info(9, {}), value_of(0.0));
    EXPECT_EQ(decode::info(12, hex("01 67")), value_of(3.59));
    EXPECT_EQ(decode::info(1, {}), value_of(std::uint64_t{0}));
}

struct RfidCase {
    const char* name;
    Bytes data;
    bool ok;
};

class RfidData : public ::testing::TestWithParam<RfidCase> {};

TEST_P(RfidData, ExactLayoutOrFormatError) {
    if (GetParam().ok) {
        EXPECT_NO_THROW(decode::rfid(GetParam().data));
    } else {
        EXPECT_THROW(decode::rfid(GetParam().data), ReplyFormatError);
    }
}

// Eight identifier bytes, a length of 3 with ABC, a length of 2 with S1, two numbers of two bytes
// and a last single byte: 8 + 4 + 3 + 4 + 1 = 20 bytes.
const Bytes kTag = hex("8A 3B 5C 7D 9E 1F 2A 4B 03 41 42 43 02 53 31 00 64 00 07 01");

// The lengths inside the data must account for every byte. barcode_past_end announces 0x40, or 64,
// bytes with one left. The cases with bad text have a correct layout otherwise, so the text alone
// gets them refused: C0 AF is a slash spread over two bytes, ED A0 80 stands for U+D800, E2 lacks
// its continuation bytes and F4 90 80 80 is U+110000. bad_serial shows that the second text is
// held to the same rule as the first.
INSTANTIATE_TEST_SUITE_P(
    Decode, RfidData,
    ::testing::Values(
        RfidCase{"worked", kTag, true}, RfidCase{"empty", {}, false},
        RfidCase{"one_short", Bytes(kTag.begin(), kTag.end() - 1), false},
        RfidCase{"one_long", testing::cat({kTag, {0x00}}), false},
        RfidCase{"no_barcode_length", hex("8A 3B 5C 7D 9E 1F 2A 4B"), false},
        RfidCase{"barcode_past_end", hex("8A 3B 5C 7D 9E 1F 2A 4B 40 41"), false},
        RfidCase{"utf8_two_bytes", hex("8A 3B 5C 7D 9E 1F 2A 4B 02 C3 A9 00 00 00 00 00 00"), true},
        RfidCase{"utf8_four_bytes", hex("8A 3B 5C 7D 9E 1F 2A 4B 04 F0 9F 98 80 00 00 00 00 00 00"),
                 true},
        RfidCase{"overlong_slash", hex("8A 3B 5C 7D 9E 1F 2A 4B 02 C0 AF 00 00 00 00 00 00"),
                 false},
        RfidCase{"surrogate", hex("8A 3B 5C 7D 9E 1F 2A 4B 03 ED A0 80 00 00 00 00 00 00"), false},
        RfidCase{"truncated_sequence", hex("8A 3B 5C 7D 9E 1F 2A 4B 01 E2 00 00 00 00 00 00"),
                 false},
        RfidCase{"above_10ffff", hex("8A 3B 5C 7D 9E 1F 2A 4B 04 F4 90 80 80 00 00 00 00 00 00"),
                 false},
        RfidCase{"bad_serial", hex("8A 3B 5C 7D 9E 1F 2A 4B 00 01 FF 00 00 00 00 00"), false}),
    testing::CaseName());

TEST(Decode, RfidTagAbsentAndEmptyTexts) {
    // A first byte of 0 means that there is no tag, which is a result and not an error.
    EXPECT_FALSE(decode::rfid(hex("00")).has_value());
    EXPECT_FALSE(decode::rfid(hex("00 FF FF")).has_value()) << "nothing more is read";
    auto tag = decode::rfid(hex("8A 3B 5C 7D 9E 1F 2A 4B 00 00 00 32 00 05 02"));
    ASSERT_TRUE(tag);
    // Two zero lengths give two empty texts; 00 32 is 50 and 00 05 is 5, stored in the opposite
    // order to the wire.
    EXPECT_EQ(*tag, (RfidInfo{"8a3b5c7d9e1f2a4b", "", "", 5, 50, 2}));
}

struct HeartbeatCase {
    const char* name;
    std::size_t length;
    HeartbeatInfo expected;  // from data whose byte i is i + 1
};

class HeartbeatLayouts : public ::testing::TestWithParam<HeartbeatCase> {};

TEST_P(HeartbeatLayouts, LengthChoosesTheBytes) {
    Bytes data(GetParam().length);
    // As each byte holds its own position counted from 1, an expected value names the byte that
    // its field was read from.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i + 1);
    EXPECT_EQ(decode::heartbeat(data), GetParam().expected);
}

constexpr std::nullopt_t none = std::nullopt;

// The length alone picks the layout. With ten bytes the first and the last field both come from
// the ninth. A length without a layout, such as 12 or 0, leaves all four fields absent and does
// not throw.
INSTANTIATE_TEST_SUITE_P(Decode, HeartbeatLayouts,
                         ::testing::Values(HeartbeatCase{"len20", 20, {none, none, 19, 20}},
                                           HeartbeatCase{"len13", 13, {10, 11, 12, 13}},
                                           HeartbeatCase{"len19", 19, {16, 17, 18, 19}},
                                           HeartbeatCase{"len10", 10, {9, 10, none, 9}},
                                           HeartbeatCase{"len9", 9, {9, none, none, none}},
                                           HeartbeatCase{
                                               "len12_unlisted", 12, {none, none, none, none}},
                                           HeartbeatCase{"len0", 0, {none, none, none, none}}),
                         testing::CaseName());

TEST(Decode, HeartbeatTenBytesWorkedExample) {
    // The ninth byte, 05, fills the first and last fields, and the tenth, 03, the second.
    EXPECT_EQ(decode::heartbeat(hex("00 00 00 00 00 00 00 00 05 03")),
              (HeartbeatInfo{5, 3, none, 5}));
}

TEST(Decode, PrintStatusNeedsExactlyFourBytes) {
    // The first field takes two bytes, 256 + 2 = 258, and the others one each. A byte too many is
    // refused just like a byte too few.
    EXPECT_EQ(decode::print_status(hex("01 02 03 04")), (PrintStatus{258, 3, 4}));
    EXPECT_THROW(decode::print_status(hex("00 01 32 0A 00")), ReplyFormatError);
    EXPECT_THROW(decode::print_status(hex("00 01 32")), ReplyFormatError);
}

TEST(Decode, FlagRepliesReadTheFirstByte) {
    Client no({hex("55 55 30 01 00 31 AA AA")});
    EXPECT_FALSE(no.client.allow_print_clear());
    Client two({hex("55 55 30 01 02 33 AA AA")});
    EXPECT_TRUE(two.client.allow_print_clear());
    // With no data there is no flag to read, so the reply is a format error and not a false. The
    // RFID reply is treated alike, whereas info decodes empty data to a zero value.
    Client empty({hex("55 55 30 00 30 AA AA")});
    EXPECT_THROW(empty.client.allow_print_clear(), ReplyFormatError);
    Client rfid_empty({hex("55 55 1B 00 1B AA AA")});
    EXPECT_THROW(rfid_empty.client.get_rfid(), ReplyFormatError);
}

}  // namespace
}  // namespace inkless
