#include "printer-app/supplies.hpp"

#include <cstdio>
#include <exception>
#include <memory>

#include "inkless/inkless.hpp"
#include "printer-app/devices.hpp"
#include "printer-app/faults.hpp"

namespace inkless::app {

void refresh_supplies(pappl_job_t* job, pappl_device_t* device) {
    pappl_supply_t roll{};
    roll.color = PAPPL_SUPPLY_COLOR_NO_COLOR;
    roll.is_consumed = true;
    roll.type = PAPPL_SUPPLY_TYPE_OTHER;
    roll.level = -1;
    std::snprintf(roll.description, sizeof roll.description, "Labels");
    try {
        PrinterClient printer(borrow_link(device));
        if (auto tag = printer.get_rfid()) {
            if (tag->total_len > 0 && tag->used_len <= tag->total_len) {
                roll.level = (tag->total_len - tag->used_len) * 100 / tag->total_len;
            }
            std::snprintf(roll.description, sizeof roll.description, "Labels %s",
                          tag->barcode.c_str());
        }
    } catch (const std::exception& e) {
        if (spoils_link(e)) drop_link(device);
        papplLogJob(job, PAPPL_LOGLEVEL_WARN, "could not read the label roll: %s", e.what());
        return;
    }
    papplPrinterSetSupplies(papplJobGetPrinter(job), 1, &roll);
}

}  // namespace inkless::app
