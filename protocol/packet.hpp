// NiimbotPacket: the content of one frame on the wire, and the conversions to and from its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>

#include "inkless/inkless.hpp"

namespace inkless {

namespace frame {
inline constexpr std::uint8_t kHeaderByte = 0x55;
inline constexpr std::uint8_t kTrailerByte = 0xAA;
inline constexpr std::size_t kLengthOffset = 3;
inline constexpr std::size_t kDataOffset = 4;
inline constexpr std::size_t kOverhead = 7;  // header 2, type, length, checksum, trailer 2
inline constexpr std::size_t kMaxData = 255;
}  // namespace frame

class NiimbotPacket {
  public:
    NiimbotPacket(std::uint8_t type, Bytes data) : _type(type), _data(std::move(data)) {}

    std::uint8_t type() const noexcept { return _type; }
    const Bytes& data() const noexcept { return _data; }

    // The frame's bytes; ArgumentError when the data are longer than 255 bytes.
    Bytes to_bytes() const;

    // Decodes exactly one frame; FrameError when the header, trailer, checksum or size is off.
    static NiimbotPacket from_bytes(std::span<const std::uint8_t> pkt);

    bool operator==(const NiimbotPacket&) const = default;

  private:
    std::uint8_t _type;
    Bytes _data;
};

// "<NiimbotPacket type=33 data=03>"
std::ostream& operator<<(std::ostream& out, const NiimbotPacket& packet);

// Bytes as two lower-case hex digits each, joined by `separator` ("55:55:21").
std::string to_hex(std::span<const std::uint8_t> bytes, std::string_view separator = ":");

// Bytes from hex digits, with spaces or colons between them allowed ("55 55 21", "55:55:21");
// absent when the text holds anything else or an odd number of digits.
std::optional<Bytes> from_hex(std::string_view text);

}  // namespace inkless
