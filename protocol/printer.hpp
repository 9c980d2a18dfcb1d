// PrinterClient's internals: the request codes and the frame types with a fixed meaning.
#pragma once

#include <array>
#include <cstdint>

#include "inkless/inkless.hpp"
#include "protocol/packet.hpp"
#include "protocol/raster.hpp"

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
inline constexpr int kSettingOffset = 16;  // density, label type, print clear, print status
}  // namespace reply

// The payload of most requests: the single byte 01.
inline constexpr std::array<std::uint8_t, 1> kPayloadOne{1};

}  // namespace inkless
