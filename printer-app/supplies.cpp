/*
 * Reads the roll's tag over the job's device, turns it into one PAPPL supply, and mirrors that
 * supply as a status link on the printer. The link's current text is kept in the printer's state,
 * so that the next call can find and replace it.
 */
#include "printer-app/supplies.hpp"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "inkless/inkless.hpp"
#include "printer-app/devices.hpp"
#include "printer-app/faults.hpp"
#include "printer-app/printer_state.hpp"

namespace inkless::app {

void refresh_supplies(pappl_job_t* job, pappl_device_t* device) {
    pappl_supply_t roll{};
    roll.color = PAPPL_SUPPLY_COLOR_NO_COLOR;
    roll.is_consumed = true;
    roll.type = PAPPL_SUPPLY_TYPE_OTHER;
    // A negative level stands for unknown and stays when there is no tag or its counts do not add
    // up.
    roll.level = -1;
    std::snprintf(roll.description, sizeof roll.description, "Labels");
    try {
        PrinterClient printer(borrow_link(device), PrinterClient::Exchange::whole_replies);
        if (auto tag = printer.get_rfid()) {
            if (tag->total_len > 0 && tag->used_len <= tag->total_len) {
                // Whole per cent, rounded down: 50 used of 200 gives 75, 1 used of 230 gives 99.
                roll.level = (tag->total_len - tag->used_len) * 100 / tag->total_len;
            }
            std::snprintf(roll.description, sizeof roll.description, "Labels %s",
                          tag->barcode.c_str());
        }
    } catch (const std::exception& e) {
        if (spoils_link(e)) drop_link(device);
        papplLogJob(job, PAPPL_LOGLEVEL_WARN, "could not read the label roll: %s", e.what());
        // A failed read leaves the last supply and link standing.
        return;
    }
    pappl_printer_t* printer = papplJobGetPrinter(job);
    papplPrinterSetSupplies(printer, 1, &roll);
    // The roll in words where the printer is listed (the home page and the printer's own),
    // as a link to its supplies page.
    std::string shown = roll.description;
    shown += roll.level >= 0 ? ": " + std::to_string(roll.level) + "% left" : ": level unknown";
    PrinterState& state = state_of(printer);
    // The old link is removed by its exact text, so roll_shown must change together with the link.
    if (shown != state.roll_shown) {
        if (!state.roll_shown.empty()) papplPrinterRemoveLink(printer, state.roll_shown.c_str());
        const std::string supplies = std::string("/") + papplPrinterGetName(printer) + "/supplies";
        papplPrinterAddLink(printer, shown.c_str(), supplies.c_str(), PAPPL_LOPTIONS_STATUS);
        state.roll_shown = shown;
    }
}

}  // namespace inkless::app
