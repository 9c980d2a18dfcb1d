#include "printer-app/client_raster.hpp"

#include "printer-app/interpose.hpp"

namespace inkless::app {

namespace {

// What this thread knows of the raster stream it reads.
thread_local ClientPage t_page;
thread_local bool t_have_page = false;
thread_local pappl_job_t* t_job = nullptr;     // the raster job reading it
thread_local http_t* t_given_up_on = nullptr;  // a stream left for good: stalled or cancelled
thread_local bool t_stalled = false;

constexpr int kWaitSlice = 100;  // milliseconds between looks at the job

void note_header(bool read, const cups_page_header2_t& header) {
    t_have_page = read;
    if (read) t_page = {header, 0};
}

void note_line(unsigned got, unsigned wanted) {
    if (t_have_page && got == wanted && wanted == t_page.header.cupsBytesPerLine) ++t_page.rows;
}

// Whether a read of the job's stream may go ahead: bytes are there, or come before the job is
// cancelled and before the client has been silent for kStalledStream. A stream given up on
// stays so, which also ends PAPPL's draining of it after the job.
bool may_read(http_t* http) {
    if (http == t_given_up_on) return false;
    if (!t_job || httpGetState(http) != HTTP_STATE_POST_RECV || httpGetReady(http) > 0) {
        return true;
    }
    const auto give_up = std::chrono::steady_clock::now() + kStalledStream;
    while (!papplJobIsCanceled(t_job)) {
        if (httpWait(http, kWaitSlice)) return true;
        if (std::chrono::steady_clock::now() >= give_up) {
            t_stalled = true;
            break;
        }
    }
    t_given_up_on = http;
    return false;
}

}  // namespace

const ClientPage* client_page() { return t_have_page ? &t_page : nullptr; }

void set_streaming_job(pappl_job_t* job) {
    t_job = job;
    if (job) {
        t_given_up_on = nullptr;
        t_stalled = false;
    }
}

bool stream_stalled() { return t_stalled; }

}  // namespace inkless::app

extern "C" unsigned cupsRasterReadHeader2(cups_raster_t* r, cups_page_header2_t* h) {
    static const auto real =
        inkless::app::next_definition<decltype(&cupsRasterReadHeader2)>("cupsRasterReadHeader2");
    const unsigned read = real(r, h);
    inkless::app::note_header(read != 0, *h);
    return read;
}

extern "C" unsigned cupsRasterReadPixels(cups_raster_t* r, unsigned char* p, unsigned len) {
    static const auto real =
        inkless::app::next_definition<decltype(&cupsRasterReadPixels)>("cupsRasterReadPixels");
    const unsigned got = real(r, p, len);
    inkless::app::note_line(got, len);
    return got;
}

extern "C" ssize_t httpRead2(http_t* http, char* buffer, size_t length) {
    static const auto real = inkless::app::next_definition<decltype(&httpRead2)>("httpRead2");
    if (!inkless::app::may_read(http)) return -1;
    return real(http, buffer, length);
}
