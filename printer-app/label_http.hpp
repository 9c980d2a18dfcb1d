// Answering a request to a label resource (the page, its previews, the endpoint, the
// templates): statuses and messages as JSON or as a page, the body read within its bounds and
// its time, who may send it. A request's work runs inside `answered`, so that nothing it raises
// reaches PAPPL.
#pragma once

#include <pappl/pappl.h>

#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "printer-app/label_fields.hpp"
#include "printer-app/label_printer.hpp"

namespace inkless::app {

inline constexpr int kNotFound = 404;
inline constexpr int kBusy = 503;
inline constexpr const char* kRetryAfter = "1";  // seconds, of a busy server's 503

// The printer as PAPPL has it now, or a RequestError (404) when it was deleted. The pointer
// holds only for the few calls that follow: nothing may keep it while it waits.
pappl_printer_t* printer_now(const LabelPrinter& printer);

bool respond(pappl_client_t* client, int status, const char* type, std::string_view bytes);
bool respond_json(pappl_client_t* client, int status, const nlohmann::json& body);
// The refusal `error` as JSON ({"error": ...}), with Retry-After when the server is busy; as a
// page where `page` says the request is the page's own and its printer is gone.
bool respond_error(pappl_client_t* client, const RequestError& error, bool page);

// Runs a request's work: whatever it raises is answered here, never let out into PAPPL; as a
// page where `page` says the request is the page's own.
template <class Work>
bool answered(pappl_client_t* client, const bool& page, Work&& work) {
    try {
        return work();
    } catch (const RequestError& e) {
        respond_error(client, e, page);
        // Whatever of the body is left unread goes with the connection: refusals that may come
        // before it is read (a foreign origin, a printer gone, a method not taken) as well as
        // those of its reading.
        return e.status() != 403 && e.status() != kNotFound && e.status() != 405 &&
               e.status() != 408 && e.status() != 413;
    } catch (const std::exception& e) {
        papplLogClient(client, PAPPL_LOGLEVEL_ERROR, "Label request failed: %s", e.what());
        respond_json(client, 500,
                     {{"error", std::string("The label could not be made: ") + e.what()}});
        return false;
    }
}

// Whoever may print on the printer may use its label resources: anyone, unless the printer
// names a print group; then an administrator's login. False when the client was answered.
bool may_print(pappl_client_t* client, const LabelPrinter& printer);

// A RequestError (403) for a page of another site, in a browser here: it may neither print nor
// make the server render. Programs name no origin.
void check_origin(pappl_client_t* client);

// The request's body, read whole within 20 seconds and kMaxLabelBody, or a RequestError (408,
// 413).
std::string read_body(pappl_client_t* client);

}  // namespace inkless::app
