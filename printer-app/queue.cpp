#include "printer-app/queue.hpp"

#include <algorithm>
#include <mutex>

#include "printer-app/interpose.hpp"
#include "printer-app/printer_state.hpp"
#include "printer-app/termination.hpp"

extern "C" void _papplPrinterCheckJobs(pappl_printer_t* printer);

namespace inkless::app {

namespace {

// Set while this thread puts a queue in order: releasing the oldest job makes PAPPL look for
// work again, and that look needs no second ordering.
thread_local bool ordering = false;

class Ordering {
  public:
    Ordering() { ordering = true; }
    ~Ordering() { ordering = false; }
    Ordering(const Ordering&) = delete;
    Ordering& operator=(const Ordering&) = delete;
};

// Returns whether it released a job, which made PAPPL look for the printer's next job.
bool put_in_order(pappl_printer_t* printer, PrinterState& state, pappl_job_t* at_work) {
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
        &seen, 1, kEveryJob);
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
    bool looked = false;
    for (int id : plan.release) {
        state.held.erase(id);
        if (pappl_job_t* job = papplPrinterFindJob(printer, id)) {
            papplJobRelease(job, nullptr);
            looked = true;
        }
    }
    return looked;
}

// Forgets the jobs begun that PAPPL no longer keeps.
void forget_gone(pappl_printer_t* printer) {
    PrinterState* state = find_state(printer);
    if (!state) return;
    const std::lock_guard lock(state->queue);
    std::erase_if(state->begun, [&](int id) { return !papplPrinterFindJob(printer, id); });
}

}  // namespace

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
    const std::lock_guard lock(found->queue);
    const Ordering now;
    put_in_order(printer, *found, at_work);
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
        &pending, 1, kEveryJob);
    if (pending) _papplPrinterCheckJobs(printer);
}

bool check_queues(pappl_system_t* system, void* data) {
    note_termination();
    bool& first = *static_cast<bool*>(data);
    papplSystemIteratePrinters(
        system,
        [](pappl_printer_t* printer, void* first_look) {
            keep_queue_order(printer);
            forget_gone(printer);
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

// PAPPL 1.3.1 looks for a printer's next job here, whenever a document has arrived, a job has
// ended or been released: it starts the first pending job of the printer's list, which is
// sorted newest first. A job whose document arrived since the queue was last put in order
// would start before the older ones waiting; so the queue is put in order first, under its
// lock, and PAPPL looks while it is held.
extern "C" void _papplPrinterCheckJobs(pappl_printer_t* printer) {
    using inkless::app::ordering;
    static const auto pappl_check =
        inkless::app::next_definition<void (*)(pappl_printer_t*)>("_papplPrinterCheckJobs");
    inkless::app::PrinterState* state = printer ? inkless::app::find_state(printer) : nullptr;
    if (ordering || !state) {
        pappl_check(printer);
        return;
    }
    const std::lock_guard lock(state->queue);
    const inkless::app::Ordering now;
    if (!inkless::app::put_in_order(printer, *state, nullptr)) pappl_check(printer);
}

// PAPPL 1.3.1 starts a job's thread when it finds the job pending, but the job is marked as
// processing only once that thread runs: two looks in that moment start the same job twice, and
// the second run finds the document gone and ends a printed job aborted. Every job's thread
// begins here, and a job that has begun already is left to the thread that began it.
extern "C" void* _papplJobProcess(pappl_job_t* job) {
    static const auto pappl_process =
        inkless::app::next_definition<void* (*)(pappl_job_t*)>("_papplJobProcess");
    if (inkless::app::PrinterState* state = inkless::app::find_state(papplJobGetPrinter(job))) {
        const std::lock_guard lock(state->queue);
        if (!state->begun.insert(papplJobGetID(job)).second) return nullptr;
    }
    return pappl_process(job);
}
