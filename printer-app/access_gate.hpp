// The access rule (access_rule.hpp) on every way into the server: IPP, the web pages and their
// forms, the log.
//
// PAPPL 1.3.1 faults worked around here: without an auth service its web pages and forms, the
// log's among them, work for any host (a page is authorised for everyone when there is neither
// an auth service nor a password), and the printer page's forms (pause, resume, default printer,
// test page) are never authorised at all; any user may cancel, hold or release another user's
// job; with an auth service every print from another host needs a login; and Get-Jobs and the
// web's job lists show every user's job names to everyone. (A job read back after a restart is
// answered with each of its attributes twice, which clients such as ipptool refuse: the copy
// of a job into an answer drops the second ones too. A form's values, once allowed, also pass
// through take_bluetooth_entry, which reads a Bluetooth address typed on the Add Printer page.)
//
// PAPPL decides all of it through functions of its own that it calls through the dynamic
// linker: papplClientHTMLAuthorize (every page that administers), papplClientGetForm (every
// form's values), _papplClientIsAuthorizedForGroup (every IPP check), papplPrinterIterateAllJobs
// (the web's job lists) and _papplJobCopyAttributesNoLock (a job in an IPP answer). The
// application provides each of them: it asks verdict_for and calls PAPPL's own where that
// allows. libcups' httpReadRequest, which starts every request, notes whether it comes from
// this machine. A form or page that PAPPL adds later goes through the same two web checks.
#pragma once

#include <pappl/pappl.h>

namespace inkless::app {

// Says in the log who may do what on `system`.
void log_access_rule(pappl_system_t* system);

}  // namespace inkless::app
