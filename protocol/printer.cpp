// PrinterClient's state and the request-and-reply exchange on which every command rests.
#include "protocol/printer.hpp"

#include <algorithm>
#include <thread>

#include "log/log.hpp"

namespace inkless {

namespace {
constexpr std::size_t kReadSize = 1024;
constexpr int kAttempts = 6;
constexpr auto kRetryPause = std::chrono::milliseconds(100);
constexpr std::size_t kMaxFrame = frame::kMaxData + frame::kOverhead;
}  // namespace

PrinterClient::Impl::Impl(std::unique_ptr<BaseTransport> transport, Exchange exchange)
    : _transport(std::move(transport)),
      _exchange(exchange),
      _sleep([](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }) {}

PrinterClient::PrinterClient(std::unique_ptr<BaseTransport> transport)
    : PrinterClient(std::move(transport), Exchange::paced) {}

PrinterClient::PrinterClient(std::unique_ptr<BaseTransport> transport, Exchange exchange)
    : _impl(std::make_unique<Impl>(std::move(transport), exchange)) {}

PrinterClient::~PrinterClient() = default;

std::vector<NiimbotPacket> PrinterClient::Impl::_recv() {
    Bytes chunk = _transport->read(kReadSize);
    _last_read = chunk.size();
    _packetbuf.insert(_packetbuf.end(), chunk.begin(), chunk.end());

    std::vector<NiimbotPacket> packets;
    std::size_t start = 0;
    // Frames leave the buffer only once decoded: whether cutting ends normally or on a
    // FrameError, the decoded ones are trimmed and a failing one stays at the head.
    struct Trim {
        Bytes& buf;
        std::size_t& start;
        ~Trim() { buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(start)); }
    } trim{_packetbuf, start};

    while (_packetbuf.size() - start > 4) {
        const std::size_t pkt_len = _packetbuf[start + frame::kLengthOffset] + frame::kOverhead;
        if (_packetbuf.size() - start < pkt_len) break;
        const auto bytes = std::span(_packetbuf).subspan(start, pkt_len);
        auto packet = NiimbotPacket::from_bytes(bytes);
        // A frame that decodes encodes back to these very bytes; no need to encode it again.
        _log_buffer("recv", bytes);
        packets.push_back(std::move(packet));
        start += pkt_len;
    }
    return packets;
}

std::vector<NiimbotPacket> PrinterClient::Impl::_recv_attempt(int respcode) {
    auto packets = _recv();
    if (_exchange != Exchange::whole_replies) return packets;
    const auto decided = [&] {
        return std::ranges::any_of(packets, [&](const NiimbotPacket& p) {
            return p.type() == respcode || p.type() == reply::kError ||
                   p.type() == reply::kUnsupported;
        });
    };
    // Each read-on brings at least one byte of a frame that has at most kMaxFrame, so a printer
    // that trickles bytes cannot hold an attempt for longer than one frame's worth of reads.
    for (std::size_t more = 0;
         more < kMaxFrame && !_packetbuf.empty() && _last_read > 0 && !decided(); ++more) {
        for (auto& packet : _recv()) packets.push_back(std::move(packet));
    }
    return packets;
}

void PrinterClient::Impl::_send(const NiimbotPacket& packet) {
    Bytes frame = packet.to_bytes();
    _transport->write(frame);
}

void PrinterClient::Impl::_log_buffer(const std::string& prefix,
                                      std::span<const std::uint8_t> buff) {
    if (!log::logger().should_log(spdlog::level::debug)) return;
    INKLESS_DEBUG("{}: {}", prefix, to_hex(buff));
}

std::optional<NiimbotPacket> PrinterClient::Impl::_transceive(RequestCodeEnum reqcode,
                                                              std::span<const std::uint8_t> data,
                                                              int respoffset) {
    const int respcode = respoffset + code(reqcode);
    NiimbotPacket request(static_cast<std::uint8_t>(reqcode), Bytes(data.begin(), data.end()));
    _log_buffer("send", request.to_bytes());
    _send(request);

    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::optional<NiimbotPacket> reply;
        for (auto& packet : _recv_attempt(respcode)) {
            if (packet.type() == reply::kError) throw ErrorReply();
            if (packet.type() == reply::kUnsupported) throw UnsupportedReply();
            if (packet.type() == respcode) reply = std::move(packet);
        }
        if (reply) return reply;
        _sleep(kRetryPause);
    }
    return std::nullopt;
}

}  // namespace inkless
