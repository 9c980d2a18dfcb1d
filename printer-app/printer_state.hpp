// What the application keeps for each printer beside PAPPL's own: its model and the labels it
// offers.
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <vector>

#include "inkless/inkless.hpp"

namespace inkless::app {

// The limit that makes PAPPL's job iterations take every job: it counts them under the
// printer's lock. A count read before would leave out the jobs that arrive in between.
inline constexpr int kEveryJob = 0;

struct PrinterState {
    explicit PrinterState(const Model& m) : model(m) {}

    const Model model;
    // The label sizes PAPPL offers, whose names it keeps pointers to.
    std::vector<std::string> media;
    // The roll as the printer's listing shows it, set by the job that read it.
    std::string roll_shown;
};

// The state of a printer made by one of the application's drivers; null while it has none.
inline PrinterState* find_state(pappl_printer_t* printer) {
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(printer, &data);
    return static_cast<PrinterState*>(data.extension);
}

inline PrinterState& state_of(pappl_printer_t* printer) { return *find_state(printer); }

inline PrinterState& state_of(pappl_job_t* job) { return state_of(papplJobGetPrinter(job)); }

}  // namespace inkless::app
