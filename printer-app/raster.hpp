// Raster jobs (PWG and Apple raster, as CUPS and phones send them), page by page as PAPPL hands
// them over.
#pragma once

#include <pappl/pappl.h>

#include <optional>
#include <string>

#include "inkless/inkless.hpp"

namespace inkless::app {

// Sets the driver's raster callbacks. Each page is kept as 8-bit gray as it arrives, refused
// when it is longer or wider than the printer's labels, and printed through the library at its
// end (a page wider than the printhead prints its middle); copies are printed at the end of the job
// from the pages as printed. The job holds the printer's link from its start to its end.
void use_raster_callbacks(pappl_pr_driver_data_t& driver);

// Why a page with `header` cannot be printed on `model`'s printers, read in 64-bit arithmetic
// before anything is allocated or copied: no dots, longer or wider than any label the printer
// takes, bits a dot other than the 1 and 8 it advertises, bytes a line other than its dots
// take, or a resolution of 0 or beyond any printer's. None when it can.
std::optional<std::string> page_header_fault(const cups_page_header2_t& header, const Model& model);

}  // namespace inkless::app
