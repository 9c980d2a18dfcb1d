/*
 * Checks the printer's frame format in both directions, turning packets into bytes and bytes into
 * packets, against frames written out by hand. A frame is 55 55, the type, a length byte, the
 * data, one checksum byte and AA AA. The checksum is the exclusive or of type, length and data, so
 * 21 ^ 01 ^ 03 gives 23. Good frames go through both directions and bad ones to the decoder alone;
 * the remaining tests cover the size limit and the printed forms.
 */
#include "protocol/packet.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/case_name.hpp"
#include "tests/support/scripted_transport.hpp"

namespace inkless {
namespace {

using testing::hex;

struct FrameCase {
    const char* name;
    std::uint8_t type;
    Bytes data;
    Bytes frame;
};

class WorkedFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(WorkedFrames, EncodeAndDecodeBothWays) {
    const auto& c = GetParam();
    NiimbotPacket packet(c.type, c.data);
    EXPECT_EQ(packet.to_bytes(), c.frame) << to_hex(packet.to_bytes());
    auto decoded = NiimbotPacket::from_bytes(c.frame);
    EXPECT_EQ(decoded.type(), c.type);
    EXPECT_EQ(decoded.data(), c.data);
    EXPECT_EQ(decoded.to_bytes(), c.frame);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, WorkedFrames,
    ::testing::Values(FrameCase{"density_request", 0x21, {0x03}, hex("55 55 21 01 03 23 AA AA")},
                      FrameCase{"density_reply", 0x31, {0x01}, hex("55 55 31 01 01 31 AA AA")},
                      FrameCase{"no_data", 0x01, {}, hex("55 55 01 00 01 AA AA")},
                      FrameCase{"header_and_trailer_bytes_in_data", 0x85, hex("55 55 AA AA"),
                                hex("55 55 85 04 55 55 AA AA 81 AA AA")},
                      FrameCase{"dimension", 0x13, hex("00 F0 01 80"),
                                hex("55 55 13 04 00 F0 01 80 66 AA AA")}),
    testing::CaseName());

TEST(NiimbotPacket, LongestDataFitsAndOneMoreIsRefused) {
    NiimbotPacket longest(0x85, Bytes(255, 0xAB));
    Bytes frame = longest.to_bytes();
    // 255 data bytes and seven of framing make 262; the length byte is then at its largest, FF.
    ASSERT_EQ(frame.size(), 262u);
    EXPECT_EQ(frame[3], 0xFF);
    EXPECT_EQ(NiimbotPacket::from_bytes(frame), longest);

    // Building the packet succeeds; the refusal comes from to_bytes(), as 256 does not fit the
    // length byte.
    NiimbotPacket too_long(0x85, Bytes(256, 0));
    EXPECT_THROW(too_long.to_bytes(), ArgumentError);
}

struct BadFrame {
    const char* name;
    Bytes bytes;
};

class RejectedFrames : public ::testing::TestWithParam<BadFrame> {};

TEST_P(RejectedFrames, FailWithFrameError) {
    EXPECT_THROW(NiimbotPacket::from_bytes(GetParam().bytes), FrameError);
}

// In longer_than_length_says the checksum is right for the bytes present (31 ^ 01 ^ 01 ^ 00 = 31),
// so the disagreement with the length byte is the frame's one fault.
INSTANTIATE_TEST_SUITE_P(
    Frames, RejectedFrames,
    ::testing::Values(BadFrame{"wrong_checksum", hex("55 55 31 01 01 30 AA AA")},
                      BadFrame{"wrong_header", hex("55 54 31 01 01 31 AA AA")},
                      BadFrame{"wrong_trailer", hex("55 55 31 01 01 31 AA AB")},
                      BadFrame{"longer_than_length_says", hex("55 55 31 01 01 00 31 AA AA")},
                      BadFrame{"shorter_than_length_says", hex("55 55 31 02 01 31 AA AA")},
                      BadFrame{"too_short_for_a_frame", hex("55 55 AA AA")}, BadFrame{"empty", {}}),
    testing::CaseName());

TEST(NiimbotPacket, TextualForm) {
    std::ostringstream out;
    // The type is printed in decimal, the data as lower-case hex parted by spaces.
    out << NiimbotPacket(33, {0x03, 0xAA});
    EXPECT_EQ(out.str(), "<NiimbotPacket type=33 data=03 aa>");
}

TEST(NiimbotPacket, HexRendering) {
    EXPECT_EQ(to_hex(hex("55 55 21 01 03 23 AA AA")), "55:55:21:01:03:23:aa:aa");
    EXPECT_EQ(to_hex(hex("12 0A FF"), ""), "120aff");
    EXPECT_EQ(to_hex({}), "");
}

}  // namespace
}  // namespace inkless
