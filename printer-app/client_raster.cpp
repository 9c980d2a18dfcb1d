#include "printer-app/client_raster.hpp"

#include <dlfcn.h>

namespace inkless::app {

namespace {

thread_local ClientPage t_page;
thread_local bool t_have_page = false;

template <class F>
F next_definition(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

void note_header(bool read, const cups_page_header2_t& header) {
    t_have_page = read;
    if (read) t_page = {header, 0};
}

void note_line(unsigned got, unsigned wanted) {
    if (t_have_page && got == wanted && wanted == t_page.header.cupsBytesPerLine) ++t_page.rows;
}

}  // namespace

const ClientPage* client_page() { return t_have_page ? &t_page : nullptr; }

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
