/*
 * Maps PAPPL's option values to a print density, a turn and a dithering choice, without keeping
 * any state.
 */
#include "printer-app/job_options.hpp"

#include <algorithm>

namespace inkless::app {

int density_of(int darkness_configured, int print_darkness, int max_density) {
    const int darkness = std::clamp(darkness_configured + print_darkness, 0, 100);
    // Adding 50 before the division rounds to the nearest step. With max_density 5, darkness 50
    // gives 1 + 250 / 100 = 3, while 0 gives 1 and 100 gives 5.
    return 1 + (darkness * (max_density - 1) + 50) / 100;
}

int turn_of(ipp_orient_t orientation) {
    switch (orientation) {
        case IPP_ORIENT_LANDSCAPE:
            return 270;
        case IPP_ORIENT_REVERSE_LANDSCAPE:
            return 90;
        case IPP_ORIENT_REVERSE_PORTRAIT:
            return 180;
        default:
            return 0;
    }
}

bool dithers(std::string_view color_mode, ipp_quality_t quality,
             pappl_color_mode_t printer_default) {
    if (color_mode == "bi-level") return false;
    if (color_mode == "monochrome") return true;
    // A default other than these two falls through, and the quality then decides.
    if (color_mode.empty()) {  // the printer's default applies
        if (printer_default == PAPPL_COLOR_MODE_BI_LEVEL) return false;
        if (printer_default == PAPPL_COLOR_MODE_MONOCHROME) return true;
    }
    // auto and auto-monochrome: the printer chooses.
    return quality == IPP_QUALITY_HIGH || printer_default == PAPPL_COLOR_MODE_MONOCHROME;
}

}  // namespace inkless::app
