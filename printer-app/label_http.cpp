#include "printer-app/label_http.hpp"

#include <chrono>
#include <string>

namespace inkless::app {

namespace {

using Clock = std::chrono::steady_clock;

// A client that sends its request slower than this is answered 408 and let go.
constexpr auto kBodyDeadline = std::chrono::seconds(20);

bool write_all(pappl_client_t* client, std::string_view bytes) {
    http_t* http = papplClientGetHTTP(client);
    if (httpWrite2(http, bytes.data(), bytes.size()) < 0) return false;
    return httpFlushWrite(http) >= 0;
}

// A busy server's answer: papplClientRespond sets no Retry-After, so the head is written here.
bool respond_busy(pappl_client_t* client, const RequestError& error) {
    const std::string body = nlohmann::json{{"error", error.what()}}.dump() + "\n";
    http_t* http = papplClientGetHTTP(client);
    httpClearFields(http);
    httpSetField(http, HTTP_FIELD_SERVER, papplSystemGetServerHeader(papplClientGetSystem(client)));
    httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/json");
    httpSetField(http, HTTP_FIELD_RETRY_AFTER, kRetryAfter);
    httpSetLength(http, body.size());
    return httpWriteResponse(http, HTTP_STATUS_SERVICE_UNAVAILABLE) == 0 && write_all(client, body);
}

// The page of a printer deleted while its page was asked for: the server's header, without
// the printer's.
bool respond_gone_page(pappl_client_t* client, const RequestError& error) {
    if (!papplClientRespond(client, HTTP_STATUS_NOT_FOUND, nullptr, "text/html", 0, 0)) {
        return false;
    }
    papplClientHTMLHeader(client, "New label", 0);
    papplClientHTMLPrintf(client,
                          "    <div class=\"content\">\n"
                          "      <div class=\"row\">\n"
                          "        <div class=\"col-12\">\n"
                          "          <h1 class=\"title\">New label</h1>\n"
                          "          <div class=\"banner\" id=\"message\">%s</div>\n"
                          "        </div>\n"
                          "      </div>\n"
                          "    </div>\n",
                          error.what());
    papplClientHTMLFooter(client);
    return true;
}

// A page of another site, in a browser that reaches this server, may not send its forms here:
// a browser names the page's origin, programs name none.
bool from_own_origin(pappl_client_t* client) {
    http_t* http = papplClientGetHTTP(client);
    const char* origin = httpGetField(http, HTTP_FIELD_ORIGIN);
    if (!origin || !*origin) return true;
    const char* host = httpGetField(http, HTTP_FIELD_HOST);
    const std::string own = std::string("://") + (host ? host : "");
    const std::string_view seen = origin;
    return seen == "http" + own || seen == "https" + own;
}

int timed_out(http_t*, void* deadline) {
    return Clock::now() < *static_cast<Clock::time_point*>(deadline) ? 1 : 0;
}

}  // namespace

// The printer as PAPPL has it now, or a RequestError (404) when it was deleted. The pointer
// holds only for the few calls that follow: nothing here may keep it while it waits.
pappl_printer_t* printer_now(const LabelPrinter& printer) {
    pappl_printer_t* found = papplSystemFindPrinter(printer.system, nullptr, printer.id, nullptr);
    if (!found) {
        throw RequestError(kNotFound, "The printer \"" + printer.name + "\" has been deleted.");
    }
    return found;
}

bool respond(pappl_client_t* client, int status, const char* type, std::string_view bytes) {
    return papplClientRespond(client, static_cast<http_status_t>(status), nullptr, type, 0,
                              bytes.size()) &&
           write_all(client, bytes);
}

bool respond_json(pappl_client_t* client, int status, const nlohmann::json& body) {
    // Messages may quote what a client sent, in whatever bytes: those that are no UTF-8 are
    // replaced rather than refused.
    return respond(client, status, "application/json",
                   body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

bool respond_error(pappl_client_t* client, const RequestError& error, bool page) {
    papplLogClient(client, PAPPL_LOGLEVEL_INFO, "Label request refused: %s", error.what());
    if (error.status() == kBusy) return respond_busy(client, error);
    if (error.status() == kNotFound && page) return respond_gone_page(client, error);
    return respond_json(client, error.status(), {{"error", error.what()}});
}

// Whoever may print on the printer may make its labels: anyone, unless the printer names a
// print group; then an administrator's login, the one check PAPPL gives a page.
bool may_print(pappl_client_t* client, const LabelPrinter& printer) {
    char group[256] = "";
    papplPrinterGetPrintGroup(printer_now(printer), group, sizeof group);
    if (!group[0]) return true;
    const http_status_t status = papplClientIsAuthorized(client);
    if (status == HTTP_STATUS_CONTINUE) return true;
    papplClientRespond(client, status, nullptr, nullptr, 0, 0);
    return false;
}

// The request's body, read whole within kBodyDeadline and kMaxLabelBody.
std::string read_body(pappl_client_t* client) {
    http_t* http = papplClientGetHTTP(client);
    const off_t length = httpGetLength2(http);
    if (length > static_cast<off_t>(kMaxLabelBody)) {
        throw RequestError(413, "The request is larger than 12 MiB.");
    }
    std::string body;
    body.reserve(length > 0 ? static_cast<std::size_t>(length) : 65536);
    Clock::time_point deadline = Clock::now() + kBodyDeadline;
    httpSetTimeout(http, 1.0, timed_out, &deadline);
    char buffer[65536];
    ssize_t bytes = 0;
    while ((bytes = httpRead2(http, buffer, sizeof buffer)) > 0) {
        body.append(buffer, static_cast<std::size_t>(bytes));
        if (body.size() > kMaxLabelBody) break;
        if (Clock::now() >= deadline) break;
    }
    const bool in_time = Clock::now() < deadline;
    httpSetTimeout(http, 0.0, nullptr, nullptr);
    if (body.size() > kMaxLabelBody) throw RequestError(413, "The request is larger than 12 MiB.");
    if (!in_time || bytes < 0) {
        throw RequestError(408, "The request did not arrive within 20 seconds.");
    }
    return body;
}

// A page of another site, in a browser here, may neither print nor make the server render.
void check_origin(pappl_client_t* client) {
    if (!from_own_origin(client)) {
        throw RequestError(403, "A page of another site may not print here.");
    }
}

}  // namespace inkless::app
