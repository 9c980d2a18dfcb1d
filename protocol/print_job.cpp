// PrinterClient's print job: the seven job requests and print_image.
#include <array>

#include "protocol/printer.hpp"

namespace inkless {

namespace {
constexpr auto kAfterEndOfPage = std::chrono::milliseconds(300);
constexpr auto kBetweenPolls = std::chrono::milliseconds(100);
constexpr std::uint8_t kLabelType = 1;

void require(bool ok, const char* message) {
    if (!ok) throw ArgumentError(message);
}
}  // namespace

// Sends one request and reads the first data byte of its reply as yes or no. False is therefore an
// answer from the printer; silence, an empty reply and the error replies thrown by _transceive all
// leave as exceptions.
bool PrinterClient::Impl::_request_flag(RequestCodeEnum reqcode, std::span<const std::uint8_t> data,
                                        int respoffset) {
    auto reply = _transceive(reqcode, data, respoffset);
    if (!reply) throw NoReply();
    if (reply->data().empty()) throw ReplyFormatError("reply carries no data");
    return reply->data()[0] != 0;
}

bool PrinterClient::set_label_density(int n) {
    require(n >= 1 && n <= 5, "density must be 1 to 5");
    const std::array<std::uint8_t, 1> payload{static_cast<std::uint8_t>(n)};
    return _impl->_request_flag(RequestCodeEnum::SET_LABEL_DENSITY, payload, reply::kSettingOffset);
}

bool PrinterClient::set_label_type(int n) {
    require(n >= 1 && n <= 3, "label type must be 1 to 3");
    const std::array<std::uint8_t, 1> payload{static_cast<std::uint8_t>(n)};
    return _impl->_request_flag(RequestCodeEnum::SET_LABEL_TYPE, payload, reply::kSettingOffset);
}

bool PrinterClient::start_print() {
    return _impl->_request_flag(RequestCodeEnum::START_PRINT, kPayloadOne, reply::kOffset);
}
bool PrinterClient::end_print() {
    return _impl->_request_flag(RequestCodeEnum::END_PRINT, kPayloadOne, reply::kOffset);
}
bool PrinterClient::start_page_print() {
    return _impl->_request_flag(RequestCodeEnum::START_PAGE_PRINT, kPayloadOne, reply::kOffset);
}
bool PrinterClient::end_page_print() {
    return _impl->_request_flag(RequestCodeEnum::END_PAGE_PRINT, kPayloadOne, reply::kOffset);
}

bool PrinterClient::set_dimension(int w, int h) {
    require(w >= 0 && w <= 0xFFFF && h >= 0 && h <= 0xFFFF, "dimensions must be 0 to 65535");
    // Both numbers go high byte first: 300 is sent as 0x01, 0x2C.
    const std::array<std::uint8_t, 4> payload{
        static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w & 0xFF),
        static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h & 0xFF)};
    return _impl->_request_flag(RequestCodeEnum::SET_DIMENSION, payload, reply::kOffset);
}

RasterFrames PrinterClient::Impl::_encode_image(const Image& image) { return RasterFrames(image); }

void PrinterClient::print_image(const Image& image, int density) {
    print_image(image, density, std::stop_token());
}

void PrinterClient::print_image(const Image& image, const PrintSettings& settings,
                                std::stop_token stop) {
    // The image is fitted before the first request, so a width the settings refuse throws with
    // nothing sent.
    print_image(settings.fitted(image), settings.density(), std::move(stop));
}

// Takes image and density as given: a model's width and density limits are applied only by the
// overload with PrintSettings.
void PrinterClient::print_image(const Image& image, int density, std::stop_token stop) {
    // Asked between requests and rows, so the job ends soon after the request to stop it; a
    // token that can never stop costs nothing and changes nothing.
    auto stop_point = [&stop] {
        if (stop.stop_requested()) throw PrintStopped();
    };
    // The answers to everything but the end-of-print poll do not change the job.
    stop_point();
    // Here and below a false answer is dropped, but an exception from a request still ends the
    // job.
    set_label_density(density);
    stop_point();
    set_label_type(kLabelType);
    stop_point();
    start_print();
    stop_point();
    start_page_print();
    stop_point();
    // A 384 by 240 image is announced as 240, then 384; swapping the arguments would describe a
    // label turned on its side.
    set_dimension(image.height(), image.width());  // rows first
    auto frames = _impl->_encode_image(image);
    while (auto frame = frames.next()) {
        stop_point();
        // Row frames are written without waiting for a reply, unlike the requests around them.
        _impl->_send(*frame);
    }
    end_page_print();
    _impl->_sleep(kAfterEndOfPage);
    // The same request both asks for the end and polls for it, repeated until the printer answers
    // with a nonzero byte. A stop is looked at only after a "not yet", so a job that has just
    // finished returns normally even if a stop was asked for meanwhile.
    while (!end_print()) {
        stop_point();
        _impl->_sleep(kBetweenPolls);
    }
}

}  // namespace inkless
