// Reaches the internals of the library's classes for tests.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "internal/access.hpp"
#include "protocol/printer.hpp"
#include "transport/bluetooth.hpp"
#include "transport/serial.hpp"

namespace inkless {

// Forwards to internals of the client that detail::Access exposes, so a test can run one exchange,
// cut frames from the buffer or inspect what is left without going through the public calls.
struct PrinterClientTestAccess {
    static auto& impl(PrinterClient& c) { return detail::Access::impl(c); }

    static std::optional<NiimbotPacket> transceive(PrinterClient& c, RequestCodeEnum code,
                                                   const Bytes& data, int offset = 1) {
        return impl(c)._transceive(code, data, offset);
    }
    static std::vector<NiimbotPacket> recv(PrinterClient& c) { return impl(c)._recv(); }
    // Returns a reference into the client, so it shows later changes and must not outlive it.
    static const Bytes& packetbuf(PrinterClient& c) { return impl(c)._packetbuf; }
    static RasterFrames encode_image(PrinterClient& c, const Image& image) {
        return impl(c)._encode_image(image);
    }
    static std::uint64_t packet_to_int(const NiimbotPacket& p) {
        return detail::ImplOf<PrinterClient>::_packet_to_int(p);
    }
    // Pauses are recorded instead of waited.
    static void record_sleeps(PrinterClient& c, std::shared_ptr<std::vector<int>> pauses_ms) {
        // The lambda holds its own share of the vector, so recording stays valid even if the test
        // drops its pointer first.
        impl(c)._sleep = [pauses_ms](std::chrono::milliseconds d) {
            pauses_ms->push_back(static_cast<int>(d.count()));
        };
    }
};

struct TransportTestAccess {
    static std::string detect_port() { return detail::ImplOf<SerialTransport>::_detect_port(); }
    // Wraps a descriptor that is already connected, so a test can supply one end of a local socket
    // pair instead of a Bluetooth link.
    static std::unique_ptr<BluetoothTransport> bluetooth_on(int connected_fd) {
        auto state = std::make_unique<detail::ImplOf<BluetoothTransport>>();
        state->_sock = detail::UniqueFd(connected_fd);
        return detail::Access::make_unique<BluetoothTransport>(std::move(state));
    }
};

}  // namespace inkless
