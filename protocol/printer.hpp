// PrinterClient's state and the request-and-reply exchange on which every operation rests.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "inkless/inkless.hpp"
#include "internal/access.hpp"
#include "protocol/packet.hpp"
#include "protocol/raster.hpp"
#include "protocol/wire.hpp"

namespace inkless {

struct PrinterClient::Impl {
    using Sleeper = std::function<void(std::chrono::milliseconds)>;

    Impl(std::unique_ptr<BaseTransport> transport, Exchange exchange);

    // Reads once from the link and cuts every whole frame from the receive buffer.
    std::vector<NiimbotPacket> _recv();
    // One receive attempt's reads: one, or with whole_replies as many more as it takes to end a
    // frame the last read left begun, until the frames settle the exchange (a reply of
    // `respcode`, or an error reply); each read-on must bring bytes, and a frame is bounded.
    std::vector<NiimbotPacket> _recv_attempt(int respcode);
    void _send(const NiimbotPacket& packet);
    void _log_buffer(const std::string& prefix, std::span<const std::uint8_t> buff);
    // One request and its reply of type code + respoffset; absent when none came in time.
    std::optional<NiimbotPacket> _transceive(RequestCodeEnum reqcode,
                                             std::span<const std::uint8_t> data,
                                             int respoffset = reply::kOffset);
    // A request whose reply's first byte is a yes or no; NoReply when none came.
    bool _request_flag(RequestCodeEnum reqcode, std::span<const std::uint8_t> data, int respoffset);
    RasterFrames _encode_image(const Image& image);
    static std::uint64_t _packet_to_int(const NiimbotPacket& x);

    std::unique_ptr<BaseTransport> _transport;
    Exchange _exchange;
    Bytes _packetbuf;
    std::size_t _last_read = 0;  // bytes the latest read brought
    Sleeper _sleep;              // the pauses of the exchange and the job; replaceable in tests
};

}  // namespace inkless
