// Who may do what through the server: this machine anything; another machine printing, the
// printers' and its own jobs' state, and cancelling its own jobs; administration from another
// machine only after a login through the server's auth service.
#pragma once

#include <pappl/pappl.h>

namespace inkless::app {

// What a request would do.
enum class Deed {
    print,       // submit or check a job, read the printers' and jobs' state
    own_job,     // change or cancel a job of the caller's own
    others_job,  // change or cancel another user's job
    administer,  // printers, defaults, the system, every job at once, the log, anything else
};

enum class Verdict {
    allowed,
    refused,
    pappl_decides,  // PAPPL's own check: from another machine, a login over TLS
};

struct Caller {
    bool from_this_machine;  // the local socket or a loopback address
    bool auth_service;       // the server was started with an auth service
};

Verdict verdict_for(Caller caller, Deed deed);

// The deed of IPP operation `op` on a job that is the caller's own (`own_job`) or not; an
// operation not known here administers.
Deed deed_of(ipp_op_t op, bool own_job);

}  // namespace inkless::app
