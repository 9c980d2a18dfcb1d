// Raster jobs (PWG and Apple raster, as CUPS and phones send them), page by page as PAPPL hands
// them over.
#pragma once

#include <pappl/pappl.h>

namespace inkless::app {

// Sets the driver's raster callbacks. Each page is kept as the printhead's width of 8-bit gray
// (wider pages cut, centred), refused when it is longer than the printer's longest label, and
// printed through the library at its end; copies are printed at the end of the job from the
// pages as printed. The job holds the printer's link from its start to its end.
void use_raster_callbacks(pappl_pr_driver_data_t& driver);

}  // namespace inkless::app
