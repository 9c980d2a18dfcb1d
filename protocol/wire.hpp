// The protocol's fixed numbers: request codes, reply types and offsets, and the raster row frame.
// The virtual printer keeps its own copy of these on purpose (see its printer model).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "internal/dot_limits.hpp"
#include "protocol/packet.hpp"

namespace inkless {

enum class RequestCodeEnum : std::uint8_t {
    GET_INFO = 64,
    GET_RFID = 26,
    HEARTBEAT = 220,
    SET_LABEL_TYPE = 35,
    SET_LABEL_DENSITY = 33,
    START_PRINT = 1,
    END_PRINT = 243,
    START_PAGE_PRINT = 3,
    END_PAGE_PRINT = 227,
    ALLOW_PRINT_CLEAR = 32,
    SET_DIMENSION = 19,
    SET_QUANTITY = 21,
    GET_PRINT_STATUS = 163,
};

constexpr int code(RequestCodeEnum r) { return static_cast<int>(r); }

namespace reply {
inline constexpr std::uint8_t kError = 219;
inline constexpr std::uint8_t kUnsupported = 0;
inline constexpr int kOffset = 1;          // the reply type of most requests: code + 1
inline constexpr int kSettingOffset = 16;  // density, label type, print clear, print status
}  // namespace reply

// The payload of most requests: the single byte 01.
inline constexpr std::array<std::uint8_t, 1> kPayloadOne{1};

namespace raster {
inline constexpr std::uint8_t kRowFrameType = 133;
// Row index (2 bytes), three count bytes, the repeat count (1 byte).
inline constexpr std::size_t kRowHeaderSize = 6;
// The widest row is what is left of a frame's data after the header, in bits.
static_assert(kMaxRowDots == static_cast<int>((frame::kMaxData - kRowHeaderSize) * 8));
}  // namespace raster

}  // namespace inkless
