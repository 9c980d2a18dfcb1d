/*
 * Sorts exceptions by their type into a printer-state reason and a verdict on the link, and adds
 * or removes those reasons on the printer.
 */
#include "printer-app/faults.hpp"

#include <system_error>

#include "inkless/inkless.hpp"

namespace inkless::app {

pappl_preason_t reason_of(const std::exception& e) {
    if (dynamic_cast<const PrintStopped*>(&e) || dynamic_cast<const ImageError*>(&e)) {
        return PAPPL_PREASON_NONE;
    }
    if (dynamic_cast<const CommunicationError*>(&e) || dynamic_cast<const std::system_error*>(&e)) {
        return PAPPL_PREASON_OFFLINE;
    }
    return PAPPL_PREASON_OTHER;
}

// PrintStopped counts here although reason_of gives it no reason; ImageError counts in neither.
bool spoils_link(const std::exception& e) {
    return dynamic_cast<const PrintStopped*>(&e) || dynamic_cast<const CommunicationError*>(&e) ||
           dynamic_cast<const std::system_error*>(&e);
}

void fail_job(pappl_job_t* job, const std::string& message, pappl_preason_t reason) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
    papplJobSetMessage(job, "%s", message.c_str());
    // Without a reason, the ones already set on the printer stay as they are.
    if (reason != PAPPL_PREASON_NONE) {
        papplPrinterSetReasons(papplJobGetPrinter(job), reason, PAPPL_PREASON_NONE);
    }
}

// Removes the two reasons reason_of can add, leaving others alone.
void clear_fault(pappl_printer_t* printer) {
    papplPrinterSetReasons(printer, PAPPL_PREASON_NONE,
                           PAPPL_PREASON_OFFLINE | PAPPL_PREASON_OTHER);
}

}  // namespace inkless::app
