// First in, first out, on every printer.
//
// PAPPL 1.3.1 starts the newest pending job when a printer becomes free (its active jobs are
// sorted by descending id), so jobs sent together would print last first. The application keeps
// one job pending, the oldest that waits, and holds the others (job-hold-until "indefinite",
// remembered per printer) until their turn. The order is put right whenever PAPPL looks for a
// printer's next job (a document arrived, a job ended or was released), when a job's work
// starts and ends, and, for the ways a job can end without PAPPL looking (a cancel while held, a
// printer deleted), once a second. While
// the server shuts down every waiting job is held, so that it stops after the label at work;
// the next start puts them back in order (restarted_state).
#pragma once

#include <pappl/pappl.h>

#include <vector>

namespace inkless::app {

struct WaitingJob {
    int id;
    bool pending;     // PAPPL may start it; otherwise it is held
    bool held_by_us;  // held by the application to keep the order (not by its user)
};

struct QueuePlan {
    std::vector<int> release;  // ids to release, so that they may start
    std::vector<int> hold;     // ids to hold
    bool operator==(const QueuePlan&) const = default;
};

// What keeps the queue in order: of the jobs waiting (pending, or held by the application;
// jobs held by their users are not waiting), the oldest is pending and every other is held.
QueuePlan plan_queue(std::vector<WaitingJob> waiting);

// What keeps the queue while the server shuts down: every waiting job held, none started.
QueuePlan hold_all(const std::vector<WaitingJob>& waiting);

// Puts the printer's queue in order; `at_work`, when given, is a job being printed, which no
// longer waits.
void keep_queue_order(pappl_printer_t* printer, pappl_job_t* at_work = nullptr);

// Calls keep_queue_order for `job` when its work starts (the jobs that came while the printer
// was free wait in order at once) and however it ends.
class QueueTurn {
  public:
    explicit QueueTurn(pappl_job_t* job) : _job(job) {
        keep_queue_order(papplJobGetPrinter(job), job);
    }
    ~QueueTurn() { keep_queue_order(papplJobGetPrinter(_job), _job); }
    QueueTurn(const QueueTurn&) = delete;
    QueueTurn& operator=(const QueueTurn&) = delete;

  private:
    pappl_job_t* _job;
};

// Keeps every printer's queue in order once a second, on PAPPL's main loop; at the first look
// (`first_look`, which the caller keeps for the server's run) it starts the jobs a restart
// brought back.
void watch_queues(pappl_system_t* system, bool& first_look);

}  // namespace inkless::app
