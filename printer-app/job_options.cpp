#include "printer-app/job_options.hpp"

#include <algorithm>

namespace inkless::app {

int density_of(int darkness_configured, int print_darkness, int max_density) {
    const int darkness = std::clamp(darkness_configured + print_darkness, 0, 100);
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

int dots_of(int hundredths_of_mm, int dpi) {
    return static_cast<int>(static_cast<long long>(hundredths_of_mm) * dpi / 2540);
}

}  // namespace inkless::app
