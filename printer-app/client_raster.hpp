// The raster page as the client sent it, whatever PAPPL hands the driver.
//
// PAPPL 1.3.1 faults worked around here: it gives the driver the client's page header only when
// both are 8-bit, so a 1-bit page (black_1) arrives under a header of the printer's own size
// and depth and would print as garbage; a page whose stream ends early is padded with blank
// lines and reported as printed; and a client that stops sending mid-page holds the printer for
// 60 s a line, deaf to a cancel. PAPPL reads raster streams on the client's thread through
// libcups' cupsRasterReadHeader2 and cupsRasterReadPixels, with httpRead2 beneath; the
// application provides all three (calling libcups' own). It notes, for the thread, the header
// read last and the lines read whole since, and while a raster job reads its stream, a read
// gives up once the job is cancelled or the client has sent nothing for kStalledStream. The
// driver's raster callbacks run on that same thread.
#pragma once

#include <pappl/pappl.h>

#include <chrono>

namespace inkless::app {

// How long a client may send nothing in the middle of a raster stream.
inline constexpr std::chrono::seconds kStalledStream{10};

// The raster job reading its stream on this thread, from its start to its end (null: none).
void set_streaming_job(pappl_job_t* job);

// Whether this thread's raster job gave up on a client that had stopped sending.
bool stream_stalled();

struct ClientPage {
    cups_page_header2_t header;  // the page's header, as the client sent it
    unsigned rows;               // the lines of it read whole so far
};

// The page being read on this thread; null when none was read here.
const ClientPage* client_page();

}  // namespace inkless::app
