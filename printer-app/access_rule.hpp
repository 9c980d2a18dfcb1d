// Who may do what through the server: this machine anything; another machine printing, the
// printers' and its own jobs' state, and cancelling its own jobs; administration from another
// machine only after a login through the server's auth service. The application's own PAPPL
// applies the rule on IPP, the web pages and their forms (third_party/pappl/patches/).
#pragma once

#include <pappl/pappl.h>

namespace inkless::app {

// Says in the log who may do what on `system`.
void log_access_rule(pappl_system_t* system);

}  // namespace inkless::app
