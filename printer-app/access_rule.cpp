#include "printer-app/access_rule.hpp"

namespace inkless::app {

namespace {

// Each of the rule's parts: the web pages administered here alone, a client's own jobs alone,
// other users' job names kept from other machines, printing without a login where no print
// group asks for one, and subscriptions (whose notifications name every job) administered.
constexpr pappl_access_t kAccessPolicy =
    PAPPL_ACCESS_WEB_ADMIN_LOCAL | PAPPL_ACCESS_OWN_JOBS | PAPPL_ACCESS_JOB_PRIVACY |
    PAPPL_ACCESS_PRINT_WITHOUT_LOGIN | PAPPL_ACCESS_SUBSCRIPTIONS_ADMIN;

}  // namespace

void set_access_rule(pappl_system_t* system) {
    papplSystemSetAccessPolicy(system, kAccessPolicy);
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
