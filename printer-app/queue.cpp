#include "printer-app/queue.hpp"

#include <algorithm>
#include <mutex>

#include "printer-app/printer_state.hpp"
#include "printer-app/termination.hpp"

extern "C" void _papplPrinterCheckJobs(pappl_printer_t* printer);

namespace inkless::app {

QueuePlan plan_queue(std::vector<WaitingJob> waiting) {
    std::sort(waiting.begin(), waiting.end(),
              [](const WaitingJob& a, const WaitingJob& b) { return a.id < b.id; });
    QueuePlan plan;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        const WaitingJob& job = waiting[i];
        if (i == 0 && !job.pending) plan.release.push_back(job.id);
        if (i > 0 && job.pending) plan.hold.push_back(job.id);
    }
    return plan;
}

QueuePlan hold_all(const std::vector<WaitingJob>& waiting) {
    QueuePlan plan;
    for (const WaitingJob& job : waiting) {
        if (job.pending) plan.hold.push_back(job.id);
    }
    return plan;
}

void keep_queue_order(pappl_printer_t* printer, pappl_job_t* at_work) {
    PrinterState* found = find_state(printer);
    if (!found) return;
    PrinterState& state = *found;
    const std::lock_guard lock(state.queue);
    struct Seen {
        pappl_job_t* at_work;
        const std::set<int>* held;
        std::vector<WaitingJob> waiting;
    } seen{at_work, &state.held, {}};
    papplPrinterIterateActiveJobs(
        printer,
        [](pappl_job_t* job, void* data) {
            auto& s = *static_cast<Seen*>(data);
            if (job == s.at_work) return;
            const int id = papplJobGetID(job);
            const ipp_jstate_t jstate = papplJobGetState(job);
            if (jstate == IPP_JSTATE_PENDING) {
                s.waiting.push_back({id, true, false});
            } else if (jstate == IPP_JSTATE_HELD && s.held->contains(id)) {
                s.waiting.push_back({id, false, true});
            }
        },
        &seen, 1, std::max(papplPrinterGetNumberOfActiveJobs(printer), 1));
    // Jobs that ended while held (cancelled) or were released by someone else are no longer ours.
    std::erase_if(state.held, [&](int id) {
        return std::none_of(seen.waiting.begin(), seen.waiting.end(),
                            [id](const WaitingJob& w) { return w.id == id && w.held_by_us; });
    });
    // A server shutting down ends the label at work and keeps the rest waiting, held, for its
    // next start (which puts them back in order).
    const bool stopping =
        termination_asked() || papplSystemIsShutdown(papplPrinterGetSystem(printer));
    const QueuePlan plan = stopping ? hold_all(seen.waiting) : plan_queue(std::move(seen.waiting));
    for (int id : plan.hold) {
        pappl_job_t* job = papplPrinterFindJob(printer, id);
        if (job && papplJobHold(job, nullptr, "indefinite", 0)) state.held.insert(id);
    }
    for (int id : plan.release) {
        state.held.erase(id);
        if (pappl_job_t* job = papplPrinterFindJob(printer, id)) papplJobRelease(job, nullptr);
    }
}

namespace {

// An idle printer with a job pending starts it: PAPPL 1.3.1 looks for the next job when one
// comes or ends, not for the jobs a restart brought back. Once, at the first look at the
// queues: later on PAPPL's own looks start every job.
void start_waiting(pappl_printer_t* printer) {
    if (papplPrinterGetState(printer) != IPP_PSTATE_IDLE) return;
    bool pending = false;
    papplPrinterIterateActiveJobs(
        printer,
        [](pappl_job_t* job, void* data) {
            if (papplJobGetState(job) == IPP_JSTATE_PENDING) *static_cast<bool*>(data) = true;
        },
        &pending, 1, std::max(papplPrinterGetNumberOfActiveJobs(printer), 1));
    if (pending) _papplPrinterCheckJobs(printer);
}

bool check_queues(pappl_system_t* system, void* data) {
    note_termination();
    bool& first = *static_cast<bool*>(data);
    papplSystemIteratePrinters(
        system,
        [](pappl_printer_t* printer, void* first_look) {
            keep_queue_order(printer);
            if (*static_cast<bool*>(first_look)) start_waiting(printer);
        },
        &first);
    first = false;
    return true;
}

}  // namespace

void watch_queues(pappl_system_t* system, bool& first_look) {
    first_look = true;
    papplSystemAddTimerCallback(system, 0, 1, check_queues, &first_look);
}

}  // namespace inkless::app
