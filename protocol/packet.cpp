/*
 * Converts between a packet and its bytes on the wire, and between bytes and hex text. Encoding
 * and decoding share one checksum and the same offsets, so a change to the layout must reach both.
 * Decoding checks everything before it makes a packet, so a bad frame yields an exception and
 * never a partial result.
 */
#include "protocol/packet.hpp"

#include <algorithm>
#include <cctype>
#include <ostream>

namespace inkless {

namespace {
// XOR of type, length and data. Type 0x21 with the single byte 0x03 gives 0x21 ^ 0x01 ^ 0x03 =
// 0x23, so the whole frame is 55 55 21 01 03 23 aa aa.
std::uint8_t checksum(std::uint8_t type, std::span<const std::uint8_t> data) {
    auto sum = static_cast<std::uint8_t>(type ^ static_cast<std::uint8_t>(data.size()));
    for (std::uint8_t b : data) sum ^= b;
    return sum;
}
}  // namespace

Bytes NiimbotPacket::to_bytes() const {
    // The length travels in one byte; 256 would be written as 0.
    if (_data.size() > frame::kMaxData) {
        throw ArgumentError("frame data of " + std::to_string(_data.size()) +
                            " bytes exceed 255 bytes");
    }
    // Made at its size and filled in place (see row_frame_data).
    Bytes out(_data.size() + frame::kOverhead);
    out[0] = out[1] = frame::kHeaderByte;
    out[2] = _type;
    out[frame::kLengthOffset] = static_cast<std::uint8_t>(_data.size());
    std::copy(_data.begin(), _data.end(), out.begin() + frame::kDataOffset);
    const std::size_t end = frame::kDataOffset + _data.size();
    out[end] = checksum(_type, _data);
    out[end + 1] = out[end + 2] = frame::kTrailerByte;
    return out;
}

NiimbotPacket NiimbotPacket::from_bytes(std::span<const std::uint8_t> pkt) {
    const std::size_t n = pkt.size();
    // Comes first, since the checks below index from both ends.
    if (n < frame::kOverhead) throw FrameError();
    if (pkt[0] != frame::kHeaderByte || pkt[1] != frame::kHeaderByte) throw FrameError();
    if (pkt[n - 2] != frame::kTrailerByte || pkt[n - 1] != frame::kTrailerByte) throw FrameError();
    const std::uint8_t type = pkt[2];
    const std::size_t length = pkt[frame::kLengthOffset];
    // Must hold before the data are cut out, or the span could reach past the end. It also puts
    // the checksum right behind the data, at n - 3.
    if (n != length + frame::kOverhead) throw FrameError();
    auto data = pkt.subspan(frame::kDataOffset, length);
    if (checksum(type, data) != pkt[n - 3]) throw FrameError();
    return NiimbotPacket(type, Bytes(data.begin(), data.end()));
}

std::ostream& operator<<(std::ostream& out, const NiimbotPacket& packet) {
    // Without the cast the type would print as a character.
    return out << "<NiimbotPacket type=" << static_cast<int>(packet.type())
               << " data=" << to_hex(packet.data(), " ") << ">";
}

std::string to_hex(std::span<const std::uint8_t> bytes, std::string_view separator) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * (2 + separator.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) out.append(separator);
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return out;
}

}  // namespace inkless

namespace inkless {

std::optional<Bytes> from_hex(std::string_view text) {
    Bytes out;
    // The first digit of a pair waits here; -1 means that none is waiting.
    int high = -1;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Separators are skipped wherever they stand, even inside a pair: "5 5" reads as 0x55.
        if (c == ' ' || c == ':') continue;
        if (!std::isxdigit(c)) return std::nullopt;
        const int digit = std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
        if (high < 0) {
            high = digit;
        } else {
            out.push_back(static_cast<std::uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    // A digit left without its partner makes the text invalid, while an empty text gives empty
    // bytes.
    if (high >= 0) return std::nullopt;
    return out;
}

}  // namespace inkless
