// Who may do what through the server: this machine anything; another machine printing, the
// printers' and its own jobs' state, and cancelling its own jobs; administration from another
// machine only after a login through the server's auth service. PAPPL's own rules are looser
// (without an auth service any machine administers through the web pages, changes any job and
// reads every user's job names); the application's PAPPL takes the rule as its system's access
// policy (third_party/pappl/patches/).
#pragma once

#include <pappl/pappl.h>

namespace inkless::app {

// Sets the rule as `system`'s access policy (before the system runs) and says it in the log.
void set_access_rule(pappl_system_t* system);

}  // namespace inkless::app
