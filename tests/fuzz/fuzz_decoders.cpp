// The reply decoders on arbitrary data: a result or a ReplyFormatError, nothing else.
#include "protocol/reply_decoders.hpp"

using namespace inkless;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One byte is needed to pick the decoder; the body after it may be empty.
    if (size < 1) return 0;
    std::span<const std::uint8_t> body(data + 1, size - 1);
    try {
        switch (data[0] % 4) {
            case 0: {
                // No tag is a valid result, so the contents are checked only when there is one.
                auto tag = decode::rfid(body);
                if (tag && (!decode::is_valid_utf8(
                                {reinterpret_cast<const std::uint8_t*>(tag->barcode.data()),
                                 tag->barcode.size()}) ||
                            tag->uuid.size() != 16)) {
                    std::abort();
                }
                break;
            }
            case 1:
                decode::heartbeat(body);
                break;
            case 2:
                // The bits left over from the choice become the info key, 0 to 63: a first byte of
                // 42 gives 42 % 4 = 2 and key 10.
                decode::info(data[0] / 4, body);
                break;
            case 3:
                decode::print_status(body);
                break;
        }
    } catch (const ReplyFormatError&) {
    }
    return 0;
}
