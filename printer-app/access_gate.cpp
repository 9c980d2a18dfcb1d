#include "printer-app/access_gate.hpp"

#include <sys/socket.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "printer-app/access_rule.hpp"
#include "printer-app/devices.hpp"
#include "printer-app/interpose.hpp"

extern "C" {
http_status_t _papplClientIsAuthorizedForGroup(pappl_client_t* client, bool allow_remote,
                                               const char* group, gid_t groupid);
void _papplJobCopyAttributesNoLock(pappl_job_t* job, pappl_client_t* client, cups_array_t* ra);
}

namespace inkless::app {

namespace {

// The request this thread serves: from another machine, and whether its caller has passed the
// check for administration.
struct Request {
    bool from_elsewhere = false;
    bool administers = false;
};
thread_local Request t_request;

bool from_this_machine(http_t* http) {
    const http_addr_t* address = http ? httpGetAddress(http) : nullptr;
    return address && (httpAddrFamily(const_cast<http_addr_t*>(address)) == AF_LOCAL ||
                       httpAddrLocalhost(address));
}

Caller caller_of(pappl_client_t* client) {
    return {from_this_machine(papplClientGetHTTP(client)),
            papplSystemGetAuthService(papplClientGetSystem(client)) != nullptr};
}

// The caller's name: the login's when there was one, else the name the request gives, as
// PAPPL names a job's owner.
std::string name_of(pappl_client_t* client) {
    if (const char* user = papplClientGetUsername(client); user && *user) return user;
    ipp_t* request = papplClientGetRequest(client);
    ipp_attribute_t* given =
        request ? ippFindAttribute(request, "requesting-user-name", IPP_TAG_NAME) : nullptr;
    const char* name = given ? ippGetString(given, 0, nullptr) : nullptr;
    return name ? name : "";
}

// PAPPL names the owner of a job sent without a name "guest", which any client may say it is:
// such a job is nobody's.
constexpr std::string_view kNobody = "guest";

bool owns(pappl_client_t* client, pappl_job_t* job) {
    const char* owner = papplJobGetUsername(job);
    return owner && *owner && owner != kNobody && name_of(client) == owner;
}

// The page another machine gets in place of one that administers.
void refuse_page(pappl_client_t* client) {
    papplLogClient(client, PAPPL_LOGLEVEL_INFO,
                   "Refused %s from another machine (no auth-service).", papplClientGetURI(client));
    papplClientRespond(client, HTTP_STATUS_FORBIDDEN, nullptr, "text/html", 0, 0);
    papplClientHTMLHeader(client, "Administration", 0);
    papplClientHTMLPuts(
        client,
        "<div class=\"content\"><div class=\"row\"><div class=\"col-12\">\n"
        "<h1 class=\"title\">Administration</h1>\n"
        "<p>From another machine this server prints, shows its printers and lets you cancel "
        "your own jobs. Changing printers, defaults, other users' jobs or the server, and "
        "reading its log, work on the machine it runs on.</p>\n"
        "<p>To administer it from other machines, start the server with an auth service "
        "(<code>-o auth-service=login</code>, a PAM service): these pages then ask for a login "
        "over https, and the admin-group option names who may log in.</p>\n"
        "</div></div></div>\n");
    papplClientHTMLFooter(client);
}

// The attributes of another user's job that other users are not shown: its names, and what
// may hold them (a job's message names its document, client-info its sender's program).
constexpr const char* kPrivate[] = {"job-name",
                                    "job-originating-user-name",
                                    "job-originating-user-uri",
                                    "document-name-supplied",
                                    "job-state-message",
                                    "client-info"};

}  // namespace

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

using inkless::app::Deed;
using inkless::app::Verdict;

extern "C" http_state_t httpReadRequest(http_t* http, char* resource, size_t length) {
    static const auto real =
        inkless::app::next_definition<decltype(&httpReadRequest)>("httpReadRequest");
    inkless::app::t_request = {!inkless::app::from_this_machine(http), false};
    return real(http, resource, length);
}

extern "C" http_status_t _papplClientIsAuthorizedForGroup(pappl_client_t* client, bool allow_remote,
                                                          const char* group, gid_t groupid) {
    static const auto real =
        inkless::app::next_definition<decltype(&_papplClientIsAuthorizedForGroup)>(
            "_papplClientIsAuthorizedForGroup");
    pappl_job_t* job = papplClientGetJob(client);
    // PAPPL asks with allow_remote for what its printers let users do, without for the rest.
    const Deed deed = allow_remote ? inkless::app::deed_of(papplClientGetOperation(client),
                                                           !job || inkless::app::owns(client, job))
                                   : Deed::administer;
    switch (inkless::app::verdict_for(inkless::app::caller_of(client), deed)) {
        case Verdict::allowed:
            // A printer restricted to a group still asks for that group's login.
            if (group && *group) return real(client, allow_remote, group, groupid);
            return HTTP_STATUS_CONTINUE;
        case Verdict::refused:
            return HTTP_STATUS_FORBIDDEN;
        case Verdict::pappl_decides:
            break;
    }
    const bool users_may = deed == Deed::print || deed == Deed::own_job;
    return real(client, allow_remote && users_may, group, groupid);
}

extern "C" bool papplClientHTMLAuthorize(pappl_client_t* client) {
    static const auto real = inkless::app::next_definition<decltype(&papplClientHTMLAuthorize)>(
        "papplClientHTMLAuthorize");
    const auto caller = inkless::app::caller_of(client);
    if (inkless::app::verdict_for(caller, Deed::administer) == Verdict::refused) {
        inkless::app::refuse_page(client);
        return false;
    }
    const bool passed = real(client);
    if (passed) inkless::app::t_request.administers = true;
    return passed;
}

extern "C" int papplClientGetForm(pappl_client_t* client, cups_option_t** form) {
    static const auto real =
        inkless::app::next_definition<decltype(&papplClientGetForm)>("papplClientGetForm");
    const auto caller = inkless::app::caller_of(client);
    const Verdict verdict = inkless::app::verdict_for(caller, Deed::administer);
    // Forms administer; from another machine one counts only after the login that a page
    // asks for (some of PAPPL's pages never ask).
    if (verdict == Verdict::refused ||
        (!caller.from_this_machine && !inkless::app::t_request.administers &&
         papplClientIsAuthorized(client) != HTTP_STATUS_CONTINUE)) {
        papplLogClient(client, PAPPL_LOGLEVEL_INFO, "Refused a form for %s from another machine.",
                       papplClientGetURI(client));
        *form = nullptr;
        return 0;
    }
    return inkless::app::take_bluetooth_entry(real(client, form), form);
}

extern "C" void papplPrinterIterateAllJobs(pappl_printer_t* printer, pappl_job_cb_t cb, void* data,
                                           int first_index, int limit) {
    static const auto real = inkless::app::next_definition<decltype(&papplPrinterIterateAllJobs)>(
        "papplPrinterIterateAllJobs");
    // A web page for another machine lists no one's jobs: its reader has no name.
    if (inkless::app::t_request.from_elsewhere && !inkless::app::t_request.administers) return;
    real(printer, cb, data, first_index, limit);
}

extern "C" void _papplJobCopyAttributesNoLock(pappl_job_t* job, pappl_client_t* client,
                                              cups_array_t* ra) {
    static const auto real =
        inkless::app::next_definition<decltype(&_papplJobCopyAttributesNoLock)>(
            "_papplJobCopyAttributesNoLock");
    ipp_t* response = papplClientGetResponse(client);
    if (!response ||
        inkless::app::caller_of(client).from_this_machine || inkless::app::owns(client, job)) {
        real(job, client, ra);
        return;
    }
    ipp_attribute_t* last = nullptr;
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        last = a;
    }
    real(job, client, ra);
    // Of the attributes just added, other users' names.
    std::vector<ipp_attribute_t*> dropped;
    bool after = last == nullptr;
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        if (after) {
            const char* name = ippGetName(a);
            for (const char* secret : inkless::app::kPrivate) {
                if (name && std::strcmp(name, secret) == 0) {
                    dropped.push_back(a);
                    break;
                }
            }
        }
        if (a == last) after = true;
    }
    for (ipp_attribute_t* a : dropped) ippDeleteAttribute(response, a);
}
