/*
 * Logs, at info level, whether other machines may administer the server, going by whether the
 * system has an auth service set; it reports the rule and enforces nothing itself.
 */
#include "printer-app/access_rule.hpp"

namespace inkless::app {

void log_access_rule(pappl_system_t* system) {
    if (const char* service = papplSystemGetAuthService(system)) {
        papplLog(system, PAPPL_LOGLEVEL_INFO,
                 "Other machines may print and cancel their own jobs; they administer after a "
                 "login through auth-service %s.",
                 service);
    } else {
        papplLog(system, PAPPL_LOGLEVEL_INFO,
                 "Other machines may print and cancel their own jobs; they may not administer "
                 "(no auth-service).");
    }
}

}  // namespace inkless::app
