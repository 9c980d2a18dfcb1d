/*
 * Turns the data bytes of printer replies into typed values and reports malformed input by
 * throwing ReplyFormatError. Multi-byte numbers go through big_endian, whether they come from
 * info, print_status or the Reader. The RFID reply has variable-length fields, so a Reader walks
 * it in order, while heartbeat picks fixed byte positions from a table keyed by reply length. No
 * state outlives a call.
 */
#include "protocol/reply_decoders.hpp"

#include "inkless/inkless.hpp"
#include "protocol/packet.hpp"

namespace inkless::decode {

namespace {

constexpr int kDeviceSerial = static_cast<int>(InfoEnum::DEVICESERIAL);
constexpr int kSoftVersion = static_cast<int>(InfoEnum::SOFTVERSION);
constexpr int kHardVersion = static_cast<int>(InfoEnum::HARDVERSION);
constexpr std::size_t kUuidSize = 8;

// Reads the RFID layout field by field; every read past the end is a ReplyFormatError.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> data) : _data(data) {}

    // The check subtracts rather than adding _pos + n, which could wrap for a large n; _pos never
    // passes the size, so the difference cannot wrap. The position moves only once the check has
    // passed.
    std::span<const std::uint8_t> take(std::size_t n) {
        if (_data.size() - _pos < n) throw ReplyFormatError("RFID reply is too short");
        auto field = _data.subspan(_pos, n);
        _pos += n;
        return field;
    }
    std::uint8_t byte() { return take(1)[0]; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(big_endian(take(2))); }
    // One length byte, then that many bytes of text; a length of 0 gives an empty string.
    std::string text() {
        auto bytes = take(byte());
        if (!is_valid_utf8(bytes)) throw ReplyFormatError("RFID text is not valid UTF-8");
        return std::string(bytes.begin(), bytes.end());
    }
    bool at_end() const { return _pos == _data.size(); }

  private:
    std::span<const std::uint8_t> _data;
    std::size_t _pos = 0;
};

struct HeartbeatLayout {
    std::size_t length;
    int closingstate, powerlevel, paperstate, rfidreadstate;  // byte index, -1 when absent
};
// The lengths are distinct, so at most one row matches a reply. Each index must stay below its
// row's length, because heartbeat reads the byte without a bounds check. In the 10-byte row, byte
// 8 serves both closingstate and rfidreadstate.
constexpr HeartbeatLayout kHeartbeatLayouts[] = {
    {20, -1, -1, 18, 19}, {13, 9, 10, 11, 12}, {19, 15, 16, 17, 18},
    {10, 8, 9, -1, 8},    {9, 8, -1, -1, -1},
};

}  // namespace

std::uint64_t big_endian(std::span<const std::uint8_t> data) {
    // A ninth byte would shift the first one out of the 64-bit value unnoticed.
    if (data.size() > 8) {
        throw ReplyFormatError("reply value of " + std::to_string(data.size()) +
                               " bytes exceeds 64 bits");
    }
    std::uint64_t value = 0;
    for (std::uint8_t b : data) value = (value << 8) | b;
    return value;
}

InfoValue info(int key, std::span<const std::uint8_t> data) {
    switch (key) {
        case kDeviceSerial:
            // The serial stays text and skips big_endian, so its length is not limited to 8 bytes.
            return to_hex(data, "");
        case kSoftVersion:
        case kHardVersion:
            // Bytes 01 F4 are 500 and give 5.0.
            return static_cast<double>(big_endian(data)) / 100.0;
        default:
            return big_endian(data);
    }
}

std::optional<RfidInfo> rfid(std::span<const std::uint8_t> data) {
    if (data.empty()) throw ReplyFormatError("RFID reply carries no data");
    // This byte is also the first of the uuid: the Reader starts at position 0 and takes it again.
    if (data[0] == 0) return std::nullopt;
    Reader in(data);
    RfidInfo tag;
    tag.uuid = to_hex(in.take(kUuidSize), "");
    // The reads must stay in wire order, since each text's length decides where the next field
    // starts.
    tag.barcode = in.text();
    tag.serial = in.text();
    tag.total_len = in.u16();
    tag.used_len = in.u16();
    tag.type = in.byte();
    if (!in.at_end()) throw ReplyFormatError("RFID reply is too long");
    return tag;
}

HeartbeatInfo heartbeat(std::span<const std::uint8_t> data) {
    HeartbeatInfo info;
    for (const auto& layout : kHeartbeatLayouts) {
        if (layout.length != data.size()) continue;
        auto at = [&](int index) -> std::optional<std::uint8_t> {
            if (index < 0) return std::nullopt;
            return data[static_cast<std::size_t>(index)];
        };
        info.closingstate = at(layout.closingstate);
        info.powerlevel = at(layout.powerlevel);
        info.paperstate = at(layout.paperstate);
        info.rfidreadstate = at(layout.rfidreadstate);
    }
    return info;
}

PrintStatus print_status(std::span<const std::uint8_t> data) {
    if (data.size() != 4) {
        throw ReplyFormatError("print status reply has " + std::to_string(data.size()) +
                               " bytes, not 4");
    }
    return PrintStatus{static_cast<std::uint16_t>(big_endian(data.first(2))), data[2], data[3]};
}

bool is_valid_utf8(std::span<const std::uint8_t> text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::uint8_t lead = text[i];
        std::size_t extra;
        std::uint32_t cp;
        std::uint32_t min;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, cp = lead & 0x1Fu, min = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, cp = lead & 0x0Fu, min = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, cp = lead & 0x07u, min = 0x10000;
        } else {
            return false;
        }
        // The difference counts the lead byte too, so a sequence needs extra + 1 bytes: E2 82 at
        // the end has 2 left with extra = 2 and is refused.
        if (text.size() - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const std::uint8_t c = text[i + k];
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        // C0 80 decodes to 0, below its minimum of 0x80; ED A0 80 gives 0xD800, a surrogate; F4 90
        // 80 80 gives 0x110000, past the last code point.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace inkless::decode
