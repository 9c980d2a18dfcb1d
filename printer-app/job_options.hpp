// What a job's options mean for a label, as pure functions of PAPPL's values.
#pragma once

#include <cups/ipp.h>

namespace inkless::app {

// print-darkness is relative to printer-darkness-configured, both in percent; the sum, kept
// within 0 to 100, is spread over the model's densities 1 to `max_density`.
int density_of(int darkness_configured, int print_darkness, int max_density);

// orientation-requested as the clockwise turn of an image file, in degrees: landscape is the
// image turned a quarter anticlockwise, as IPP defines it.
int turn_of(ipp_orient_t orientation);

// Dots at `dpi` in a length given in hundredths of a millimetre, rounded down.
int dots_of(int hundredths_of_mm, int dpi);

}  // namespace inkless::app
