/*
 * Builds byte strings for tests from hex text or by joining parts, and throws
 * std::invalid_argument when the text does not parse.
 */
#include <stdexcept>
#include <string>

#include "protocol/packet.hpp"
#include "tests/support/scripted_transport.hpp"

namespace inkless::testing {

Bytes hex(std::string_view text) {
    auto bytes = from_hex(text);
    if (!bytes) throw std::invalid_argument("not hex: " + std::string(text));
    return *bytes;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace inkless::testing
