// Reaches the internals of the library's classes for tests.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "inkless/inkless.hpp"
#include "protocol/printer.hpp"

namespace inkless {

struct PrinterClientTestAccess {
    static std::optional<NiimbotPacket> transceive(PrinterClient& c, RequestCodeEnum code,
                                                   const Bytes& data, int offset = 1) {
        return c._transceive(code, data, offset);
    }
    static std::vector<NiimbotPacket> recv(PrinterClient& c) { return c._recv(); }
    static const Bytes& packetbuf(const PrinterClient& c) { return c._packetbuf; }
    static RasterFrames encode_image(PrinterClient& c, const Image& image) {
        return c._encode_image(image);
    }
    static std::uint64_t packet_to_int(const NiimbotPacket& p) {
        return PrinterClient::_packet_to_int(p);
    }
    // Pauses are recorded instead of waited.
    static void record_sleeps(PrinterClient& c, std::shared_ptr<std::vector<int>> pauses_ms) {
        c._sleep = [pauses_ms](std::chrono::milliseconds d) {
            pauses_ms->push_back(static_cast<int>(d.count()));
        };
    }
};

struct TransportTestAccess {
    static std::string detect_port() { return SerialTransport::_detect_port(); }
    static std::unique_ptr<BluetoothTransport> bluetooth_on(int connected_fd) {
        return std::unique_ptr<BluetoothTransport>(
            new BluetoothTransport(detail::UniqueFd(connected_fd)));
    }
};

}  // namespace inkless
