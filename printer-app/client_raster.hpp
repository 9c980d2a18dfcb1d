// The raster page as the client sent it, whatever PAPPL hands the driver.
//
// PAPPL 1.3.1 faults worked around here: it gives the driver the client's page header only when
// both are 8-bit, so a 1-bit page (black_1) arrives under a header of the printer's own size
// and depth and would print as garbage; and a page whose stream ends early is padded with blank
// lines and reported as printed. PAPPL reads raster streams on the client's thread through two
// libcups calls, cupsRasterReadHeader2 and cupsRasterReadPixels; the application provides both
// (calling libcups' own) and notes, for the thread, the header read last and the lines read
// whole since. The driver's raster callbacks run on that same thread.
#pragma once

#include <cups/raster.h>

namespace inkless::app {

struct ClientPage {
    cups_page_header2_t header;  // the page's header, as the client sent it
    unsigned rows;               // the lines of it read whole so far
};

// The page being read on this thread; null when none was read here.
const ClientPage* client_page();

}  // namespace inkless::app
