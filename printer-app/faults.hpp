// How a job that cannot go on ends, and what its fault says of the printer and its link.
#pragma once

#include <pappl/pappl.h>

#include <exception>
#include <string>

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

}  // namespace inkless::app
