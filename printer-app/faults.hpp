// How a job that cannot go on ends, and what its fault says of the printer and its link.
#pragma once

#include <pappl/pappl.h>

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace inkless::app {

// The printer-state reason a job's error shows: "offline" for the link's faults (no reply,
// hang-up, bad frames, a port that is not there), "other" for the printer's refusal, none for
// a stopped job or a document that could not be read.
pappl_preason_t reason_of(const std::exception& e);

// Whether the link cannot be trusted after `e`: the port is gone, the stream holds bad bytes,
// or replies to a stopped job's requests may still come.
bool spoils_link(const std::exception& e);

// Ends the job's work with `message` as its job-state-message and in the log; `reason`, unless
// none, shows in the printer's state until a job prints again (and PAPPL shows the failed job's
// message as the printer-state-message meanwhile).
void fail_job(pappl_job_t* job, const std::string& message, pappl_preason_t reason);

// A label printed: the printer's state shows no fault.
void clear_fault(pappl_printer_t* printer);

// What a job does when its printer cannot print its label (the link gone, the printer refusing):
// end, aborted (the default), or stay and wait for the printer. A station behind a shared queue
// keeps its jobs: a queue in front (a CUPS class) cannot take back a job once it is here, and
// sends the next ones elsewhere while this printer refuses them.
enum class FaultPolicy { end_job, keep_job };

// The policy named by the server option printer-fault ("end-job", "keep-job"); nullopt for
// another name.
std::optional<FaultPolicy> fault_policy_named(std::string_view name);

// Set once at start, before any job runs.
void set_fault_policy(FaultPolicy policy);

// Whether a job whose label failed with `e` waits for its printer instead of ending.
bool waits_for_printer(const std::exception& e);

// A job kept through its printer's fault: while it waits the printer accepts no new job and
// shows the fault; when the wait ends (the label printed, the job canceled) the printer accepts
// jobs again, unless it had stopped accepting them before.
class PrinterWait {
  public:
    explicit PrinterWait(pappl_job_t* job) : _job(job) {}
    PrinterWait(const PrinterWait&) = delete;
    PrinterWait& operator=(const PrinterWait&) = delete;
    ~PrinterWait();

    // Shows the fault and waits a while (less if the job is canceled or the server stops
    // meanwhile); false once the job is canceled or the server stops.
    bool pause(const std::string& message, pappl_preason_t reason);

  private:
    pappl_job_t* _job;
    bool _disabled = false;  // this wait made the printer refuse jobs
};

}  // namespace inkless::app
