/*
 * Plays the printer's half of the exchange without touching the line itself: on_frame turns one
 * frame into a Response, and the caller carries out its writes, hang-up or stall. Configured
 * faults are applied first; otherwise a reply type is paired with data from answer_data, which
 * also moves the page and job state. A dimension request opens a page, raster rows fill it without
 * being answered, and the end of page moves it to a single finished slot. The caller must collect
 * it from there before the next page ends.
 */
#include "tools/virtual-printer/printer_model.hpp"

#include <array>
#include <utility>

#include "log/log.hpp"

namespace inkless::virtual_printer {

namespace {

// The request codes and reply types as the printer knows them. This copy is kept apart from the
// client's on purpose: the virtual printer is the client's independent check, so a wrong number
// on one side shows up as a failed exchange instead of passing on both.
constexpr int kGetInfo = 64, kGetRfid = 26, kHeartbeat = 220, kSetLabelType = 35,
              kSetLabelDensity = 33, kStartPrint = 1, kEndPrint = 243, kStartPagePrint = 3,
              kEndPagePrint = 227, kAllowPrintClear = 32, kSetDimension = 19, kSetQuantity = 21,
              kGetPrintStatus = 163;
constexpr int kRasterRow = 133;
constexpr std::uint8_t kErrorReply = 219;
constexpr std::uint8_t kUnsupportedReply = 0;
// Where the 13-byte heartbeat carries its paper state, and the value for "no labels".
constexpr std::size_t kHeartbeatPaper = 11;
constexpr std::uint8_t kNoPaper = 0x01;

constexpr std::array<std::pair<const char*, int>, 13> kCodeNames{{
    {"GET_INFO", kGetInfo},
    {"GET_RFID", kGetRfid},
    {"HEARTBEAT", kHeartbeat},
    {"SET_LABEL_TYPE", kSetLabelType},
    {"SET_LABEL_DENSITY", kSetLabelDensity},
    {"START_PRINT", kStartPrint},
    {"END_PRINT", kEndPrint},
    {"START_PAGE_PRINT", kStartPagePrint},
    {"END_PAGE_PRINT", kEndPagePrint},
    {"ALLOW_PRINT_CLEAR", kAllowPrintClear},
    {"SET_DIMENSION", kSetDimension},
    {"SET_QUANTITY", kSetQuantity},
    {"GET_PRINT_STATUS", kGetPrintStatus},
}};

// The reply type: code + 16 for the settings, the print clear and the status, code + key for
// device information, code + 1 otherwise. Above 255 no frame can carry it.
int reply_type(int code, const Bytes& request) {
    // Density 33 gives 49, information key 10 gives 64 + 10 = 74, and heartbeat 220 gives 221. Key
    // 192 would give 256, one too many for a frame.
    switch (code) {
        case kSetLabelType:
        case kSetLabelDensity:
        case kAllowPrintClear:
        case kGetPrintStatus:
            return code + 16;
        case kGetInfo:
            return code + (request.empty() ? 0 : request[0]);
        default:
            return code + 1;
    }
}

// The type must be at most 255: the cast would wrap 256 to 0, which is the unsupported reply.
// on_frame checks this before it calls.
Bytes frame(int type, Bytes data) {
    return NiimbotPacket(static_cast<std::uint8_t>(type), std::move(data)).to_bytes();
}

}  // namespace

Settings default_settings() {
    Settings s;
    // Two-byte versions read high byte first: 0x0200 is 512, for 5.12, and 0x0167 is 359, for
    // 3.59.
    s.info = {
        {1, {0x03}},               // density
        {2, {0x01}},               // print speed
        {3, {0x01}},               // label type
        {6, {0x01}},               // language
        {7, {0x02}},               // auto-shutdown time
        {8, {0x02, 0x00}},         // device type
        {9, {0x02, 0x00}},         // software version 5.12
        {10, {0x04}},              // battery
        {11, {0x12, 0x0A, 0xFF}},  // device serial
        {12, {0x01, 0x67}},        // hardware version 3.59
    };
    s.rfid = {0x8A, 0x3B, 0x5C, 0x7D, 0x9E, 0x1F, 0x2A, 0x4B, 0x03, 'A',
              'B',  'C',  0x02, 'S',  '1',  0x00, 0x64, 0x00, 0x07, 0x01};
    s.heartbeat = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x00, 0x01};
    s.print_status = {0x00, 0x01, 0x32, 0x0A};
    return s;
}

std::optional<int> parse_request_code(const std::string& text) {
    for (const auto& [name, value] : kCodeNames) {
        if (text == name) return value;
    }
    try {
        std::size_t used = 0;
        int value = std::stoi(text, &used, 0);
        // The whole text must be used up, so "243" and "0xF3" pass while "243x" is refused.
        if (used == text.size() && value >= 0 && value <= 255) return value;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Answering changes state, so call this once per request. Requests that on_frame silences or
// refuses never get here and leave the page and job count as they were.
Bytes PrinterModel::answer_data(int code, const Bytes& request) {
    switch (code) {
        case kGetInfo: {
            auto it = request.empty() ? _settings.info.end() : _settings.info.find(request[0]);
            return it == _settings.info.end() ? Bytes{0x00} : it->second;
        }
        case kGetRfid:
            return _settings.rfid;
        case kHeartbeat: {
            Bytes heartbeat = _settings.heartbeat;
            if (_out_of_labels && heartbeat.size() == 13) heartbeat[kHeartbeatPaper] = kNoPaper;
            return heartbeat;
        }
        case kGetPrintStatus:
            return _settings.print_status;
        case kStartPagePrint: {
            // Drops a page that was never ended. The new one exists only from the dimension
            // request on, so rows sent before that fall outside a page.
            _page.reset();
            return {0x01};
        }
        case kSetDimension: {
            if (request.size() == 4) {
                const int rows = (request[0] << 8) | request[1];
                const int width = (request[2] << 8) | request[3];
                if (width > _settings.head_width) {
                    INKLESS_WARNING("page is {} dots wide, the printhead only {}", width,
                                    _settings.head_width);
                }
                _page.emplace(rows, width);
            } else {
                INKLESS_WARNING("dimension request with {} bytes", request.size());
            }
            return {0x01};
        }
        case kEndPagePrint: {
            if (_page) {
                // A moved-from optional still holds a value, so without the reset later rows would
                // land in a hollow page.
                _finished = std::move(_page);
                _page.reset();
            } else {
                INKLESS_WARNING("end of page without a page");
            }
            _busy_left = _settings.busy_polls;
            return {0x01};
        }
        case kEndPrint: {
            // With busy_polls at 2, the answers after a page are 00, 00, 01, and only the 01
            // counts as a job. Before the first page the counter is -1, so the answer is 01 at
            // once.
            if (_busy_left > 0) {
                --_busy_left;
                return {0x00};
            }
            ++_jobs_done;
            _busy_left = _settings.busy_polls;
            return {0x01};
        }
        default:
            return {0x01};
    }
}

Response PrinterModel::on_frame(const NiimbotPacket& packet) {
    Response response;
    const int code = packet.type();
    if (code == kRasterRow) {
        if (!_page) {
            INKLESS_WARNING("raster row outside a page");
        } else if (auto problem = _page->add_row(packet.data()); !problem.empty()) {
            INKLESS_WARNING("{}", problem);
        }
        // Counts across pages and jobs, rows outside a page included.
        ++_rows_total;
        response.hang_up =
            _settings.hangup_after_rows && _rows_total >= *_settings.hangup_after_rows;
        response.stall = _settings.stall_after_rows && _rows_total >= *_settings.stall_after_rows;
        return response;
    }
    // The order of these checks decides which fault wins: silence beats everything, noise goes
    // ahead of an error reply too, and an error beats unsupported.
    if (_settings.silent.contains(code)) return response;
    if (_settings.garbage_before.contains(code)) {
        response.writes.push_back({0x13, 0x37, 0xC0, 0x02, 0xEE, 0x00, 0x42});
    }
    if (_settings.error.contains(code) || (_out_of_labels && code == kStartPrint)) {
        response.writes.push_back(frame(kErrorReply, {0x01}));
        return response;
    }
    if (_settings.unsupported.contains(code)) {
        response.writes.push_back(frame(kUnsupportedReply, {0x01}));
        return response;
    }
    const int type = reply_type(code, packet.data());
    Bytes data = answer_data(code, packet.data());
    response.hang_up = _settings.hangup_after.contains(code);
    if (type > 255) return response;  // no frame can carry it
    response.writes.push_back(frame(type, std::move(data)));
    return response;
}

std::optional<Page> PrinterModel::take_finished_page() {
    // As above, the move alone would leave the slot filled, and the caller would receive a page
    // after every frame.
    std::optional<Page> page = std::move(_finished);
    _finished.reset();
    return page;
}

}  // namespace inkless::virtual_printer
