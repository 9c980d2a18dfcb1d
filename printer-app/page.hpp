// One label through the library, on the link of the job's printer.
#pragma once

#include <pappl/pappl.h>

#include "inkless/inkless.hpp"

namespace inkless::app {

// Prints `page` in the job's colour mode and darkness; the library prints the middle of a page
// wider than the printhead. A cancel over IPP stops
// it within a second in every phase (set-up requests, rows, end-of-print polls). A failure ends
// the job's work with its message, shows a fault of the printer or its link in the printer's
// state, and closes a link that can no longer be trusted; a page that prints clears the state.
// The caller holds the printer's link (PrinterState::link).
bool print_page(pappl_job_t* job, pappl_device_t* device, const pappl_pr_options_t* options,
                const Image& page);

}  // namespace inkless::app
