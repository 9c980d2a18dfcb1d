// A PrinterClient on a scripted link whose pauses are recorded instead of waited.
#pragma once

#include <memory>
#include <vector>

#include "tests/support/scripted_transport.hpp"
#include "tests/support/test_access.hpp"

namespace inkless::testing {

struct ScriptedClient {
    explicit ScriptedClient(std::deque<Bytes> reads = {},
                            PrinterClient::Exchange exchange = PrinterClient::Exchange::paced)
        : log(std::make_shared<ScriptedTransport::Log>()),
          pauses(std::make_shared<std::vector<int>>()),
          client(std::make_unique<ScriptedTransport>(std::move(reads), log), exchange) {
        PrinterClientTestAccess::record_sleeps(client, pauses);
    }

    std::shared_ptr<ScriptedTransport::Log> log;
    std::shared_ptr<std::vector<int>> pauses;  // milliseconds, in order
    PrinterClient client;
};

// The bytes of a frame of `type` carrying `data`.
inline Bytes frame(std::uint8_t type, Bytes data = {0x01}) {
    return NiimbotPacket(type, std::move(data)).to_bytes();
}

}  // namespace inkless::testing
