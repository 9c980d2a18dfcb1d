// PrinterClient's device queries and the two other requests, with their reply decoders.
#include <array>

#include "protocol/printer.hpp"
#include "protocol/reply_decoders.hpp"

namespace inkless {

// Reads the whole of the data as one number, first byte highest.
std::uint64_t PrinterClient::Impl::_packet_to_int(const NiimbotPacket& x) {
    return decode::big_endian(x.data());
}

InfoValue PrinterClient::get_info(int key) {
    // The key is sent as one byte; unchecked, 256 would ask for key 0.
    if (key < 0 || key > 255) throw ArgumentError("information key must be 0 to 255");
    const std::array<std::uint8_t, 1> payload{static_cast<std::uint8_t>(key)};
    // The key is also the reply's offset, so the answer to key 3 has the request's code plus 3 as
    // its type, and a late answer to another key is not taken for this one.
    auto reply = _impl->_transceive(RequestCodeEnum::GET_INFO, payload, key);
    // Silence gives an absent value here, where the other queries throw.
    if (!reply) return std::nullopt;
    return decode::info(key, reply->data());
}

std::optional<RfidInfo> PrinterClient::get_rfid() {
    auto reply = _impl->_transceive(RequestCodeEnum::GET_RFID, kPayloadOne, reply::kOffset);
    // Silence throws, so an absent result can only come from the decoder. refresh_supplies relies
    // on the difference: absent resets the roll to unknown, an exception leaves it as it was.
    if (!reply) throw NoReply();
    return decode::rfid(reply->data());
}

HeartbeatInfo PrinterClient::heartbeat() {
    auto reply = _impl->_transceive(RequestCodeEnum::HEARTBEAT, kPayloadOne, reply::kOffset);
    if (!reply) throw NoReply();
    return decode::heartbeat(reply->data());
}

bool PrinterClient::allow_print_clear() {
    return _impl->_request_flag(RequestCodeEnum::ALLOW_PRINT_CLEAR, kPayloadOne,
                                reply::kSettingOffset);
}

bool PrinterClient::set_quantity(int n) {
    if (n < 0 || n > 0xFFFF) throw ArgumentError("quantity must be 0 to 65535");
    // High byte first: 300 is sent as 01 2c.
    const std::array<std::uint8_t, 2> payload{static_cast<std::uint8_t>(n >> 8),
                                              static_cast<std::uint8_t>(n & 0xFF)};
    return _impl->_request_flag(RequestCodeEnum::SET_QUANTITY, payload, reply::kOffset);
}

PrintStatus PrinterClient::get_print_status() {
    auto reply =
        _impl->_transceive(RequestCodeEnum::GET_PRINT_STATUS, kPayloadOne, reply::kSettingOffset);
    if (!reply) throw NoReply();
    return decode::print_status(reply->data());
}

}  // namespace inkless
