// What a job's options mean for a label, as pure functions of PAPPL's values.
#pragma once

#include <cups/ipp.h>
#include <pappl/pappl.h>

#include <string_view>

namespace inkless::app {

// print-darkness is relative to printer-darkness-configured, both in percent; the sum, kept
// within 0 to 100, is spread over the model's densities 1 to `max_density`.
int density_of(int darkness_configured, int print_darkness, int max_density);

// orientation-requested as the clockwise turn of an image file, in degrees: landscape is the
// image turned a quarter anticlockwise, as IPP defines it.
int turn_of(ipp_orient_t orientation);

// Whether a label is dithered (grays as dot patterns) rather than thresholded (crisp edges), for
// the job's print-color-mode keyword (empty when the job names none) and print-quality, and the
// printer's default colour mode. bi-level and monochrome are as asked. auto and auto-monochrome
// leave the choice to the printer: dithered when high quality is asked for, else the printer's
// default. CUPS's IPP Everywhere queues send auto-monochrome for every grayscale choice, so
// print-quality (or the printer's default) is how their users choose.
bool dithers(std::string_view color_mode, ipp_quality_t quality,
             pappl_color_mode_t printer_default);

}  // namespace inkless::app
