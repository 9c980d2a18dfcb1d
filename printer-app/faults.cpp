/*
 * Sorts the exceptions of a print run by type and acts on the result: what the printer's state
 * shows, whether its link is still usable, and whether the job ends or waits. reason_of gives the
 * printer-state reason, and waits_for_printer combines it with the policy that set_fault_policy
 * stored for the whole process. A job that ends reports through fail_job. A kept one calls pause
 * on its PrinterWait between tries, and the destructor of that object gives back what pause took
 * from the printer.
 */
#include "printer-app/faults.hpp"

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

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

bool spoils_link(const std::exception& e) {
    // PrintStopped counts here though reason_of shows nothing for it; an ImageError does not,
    // since it concerns the document and not the link.
    return dynamic_cast<const PrintStopped*>(&e) || dynamic_cast<const CommunicationError*>(&e) ||
           dynamic_cast<const std::system_error*>(&e);
}

void fail_job(pappl_job_t* job, const std::string& message, pappl_preason_t reason) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
    papplJobSetMessage(job, "%s", message.c_str());
    // Without a reason the printer's state is left alone, so an unreadable document neither adds a
    // fault nor wipes one already shown.
    if (reason != PAPPL_PREASON_NONE) {
        papplPrinterSetReasons(papplJobGetPrinter(job), reason, PAPPL_PREASON_NONE);
    }
}

void clear_fault(pappl_printer_t* printer) {
    papplPrinterSetReasons(printer, PAPPL_PREASON_NONE,
                           PAPPL_PREASON_OFFLINE | PAPPL_PREASON_OTHER | PAPPL_PREASON_MEDIA_EMPTY);
}

namespace {

std::atomic<FaultPolicy> g_policy{FaultPolicy::end_job};

// How long a kept job waits between two tries of its label, and how often it looks for a
// cancel meanwhile.
constexpr auto kRetryAfter = std::chrono::seconds(1);
constexpr auto kCancelCheck = std::chrono::milliseconds(100);

}  // namespace

std::optional<FaultPolicy> fault_policy_named(std::string_view name) {
    if (name == "end-job") return FaultPolicy::end_job;
    if (name == "keep-job") return FaultPolicy::keep_job;
    return std::nullopt;
}

void set_fault_policy(FaultPolicy policy) { g_policy = policy; }

bool waits_for_printer(const std::exception& e) {
    // A stopped job and an unreadable document have no reason, so they end under either policy.
    return g_policy == FaultPolicy::keep_job && reason_of(e) != PAPPL_PREASON_NONE;
}

PrinterWait::~PrinterWait() {
    if (_disabled) papplPrinterEnable(papplJobGetPrinter(_job));
}

bool PrinterWait::pause(const std::string& message, pappl_preason_t reason) {
    pappl_printer_t* printer = papplJobGetPrinter(_job);
    // Taken once per wait, so later tries do not repeat the warning. A printer that already
    // refuses jobs leaves _disabled false, and the destructor then does not enable it.
    if (!_disabled && papplPrinterIsAcceptingJobs(printer)) {
        papplLogJob(_job, PAPPL_LOGLEVEL_WARN,
                    "kept until the printer prints again (new jobs refused meanwhile): %s",
                    message.c_str());
        papplPrinterDisable(printer);
        _disabled = true;
    }
    papplJobSetMessage(_job, "waiting for the printer: %s", message.c_str());
    // One fault shown at a time: a roll run out and then unplugged shows as offline.
    papplPrinterSetReasons(
        printer, reason,
        static_cast<pappl_preason_t>(
            (PAPPL_PREASON_OFFLINE | PAPPL_PREASON_OTHER | PAPPL_PREASON_MEDIA_EMPTY) & ~reason));
    // A server that stops waits for its jobs to end: a kept job ends then too.
    pappl_system_t* system = papplPrinterGetSystem(printer);
    const auto over = [this, system] {
        return papplJobIsCanceled(_job) || papplSystemIsShutdown(system);
    };
    // Ten slices of 100 ms make the second, so a cancel or shutdown is noticed within about one
    // slice.
    for (auto waited = std::chrono::milliseconds(0); waited < kRetryAfter; waited += kCancelCheck) {
        if (over()) return false;
        std::this_thread::sleep_for(kCancelCheck);
    }
    // Checked once more, for a cancel that came during the last slice.
    return !over();
}

}  // namespace inkless::app
