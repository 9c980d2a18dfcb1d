// from_bytes on arbitrary bytes: a frame that decodes encodes back to the same bytes.
#include <cstdlib>

#include "protocol/packet.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    try {
        auto packet = inkless::NiimbotPacket::from_bytes(bytes);
        auto again = packet.to_bytes();
        if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
    } catch (const inkless::FrameError&) {
    }
    return 0;
}
