// The printer's side of the exchange: fuzzed bytes replayed as the printer's replies, cut into
// reads of fuzzed sizes, while the client runs a request and each query.
#include <algorithm>

#include "tests/support/scripted_transport.hpp"
#include "tests/support/test_access.hpp"

using namespace inkless;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t which = data[0];
    const std::uint8_t chunk = static_cast<std::uint8_t>(data[1] % 64 + 1);
    std::deque<Bytes> reads;
    for (std::size_t i = 2; i < size; i += chunk) {
        reads.emplace_back(data + i, data + std::min(size, i + chunk));
    }
    auto log = std::make_shared<testing::ScriptedTransport::Log>();
    PrinterClient client(std::make_unique<testing::ScriptedTransport>(std::move(reads), log));
    PrinterClientTestAccess::record_sleeps(client, std::make_shared<std::vector<int>>());
    try {
        switch (which % 8) {
            case 0:
                PrinterClientTestAccess::transceive(client, RequestCodeEnum::START_PRINT, {1});
                break;
            case 1:
                client.get_info(which / 8);
                break;
            case 2:
                client.get_rfid();
                break;
            case 3:
                client.heartbeat();
                break;
            case 4:
                client.get_print_status();
                break;
            case 5:
                client.allow_print_clear();
                break;
            case 6:
                client.set_quantity(which);
                break;
            case 7:
                client.end_print();
                break;
        }
    } catch (const Error&) {
    }
    // Whatever came back, the request was written once and nothing else was.
    if (log->writes.size() != 1) std::abort();
    return 0;
}
