// Decoders of the query replies' data. Each is a pure function of the data bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "inkless/inkless.hpp"

namespace inkless::decode {

// The unsigned big-endian value of `data` (0 for none); ReplyFormatError beyond 8 bytes.
std::uint64_t big_endian(std::span<const std::uint8_t> data);

// Device information by key: DEVICESERIAL as lower-case hex, SOFTVERSION and HARDVERSION as the
// value / 100, every other key as the unsigned value.
InfoValue info(int key, std::span<const std::uint8_t> data);

// Absent when the first byte is 0 (no tag). ReplyFormatError when empty, when the data are not
// exactly 15 + B + S bytes, or when barcode or serial is not valid UTF-8.
std::optional<RfidInfo> rfid(std::span<const std::uint8_t> data);

// The layout is chosen by the data's length; unlisted lengths give all fields absent.
HeartbeatInfo heartbeat(std::span<const std::uint8_t> data);

// Exactly 4 bytes: page (16-bit), progress1, progress2; ReplyFormatError otherwise.
PrintStatus print_status(std::span<const std::uint8_t> data);

// Strict UTF-8: no overlong forms, surrogates, values above U+10FFFF or truncated sequences.
bool is_valid_utf8(std::span<const std::uint8_t> text);

}  // namespace inkless::decode
