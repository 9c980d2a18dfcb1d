/*
 * Answers HTTP requests for one printer's label templates from its TemplateStore. Both handlers
 * run their work in a lambda handed to answered, first asking may_print and check_origin, and
 * refuse by throwing RequestError with a status and a text. PUT and DELETE also pass may_change
 * before they touch the store. A body is stored only after it has been parsed, and is parsed again
 * whenever it is listed or fetched through stored_template. The LabelPrinter record reaches the
 * handlers as PAPPL's callback data.
 */
#include "printer-app/template_resources.hpp"

#include <optional>
#include <string>

#include "printer-app/label_http.hpp"

namespace inkless::app {

// The printer's template `name` as the library reads it, or a RequestError (404).
LabelTemplate stored_template(const LabelPrinter& printer, const std::string& name) {
    const std::optional<std::string> body = printer.pages->templates->get(printer.id, name);
    if (!body) {
        // The name is cut before it is quoted, as a caller may pass one that was never checked for
        // length.
        throw RequestError(kNotFound, "The printer \"" + printer.name + "\" has no template \"" +
                                          name.substr(0, kMaxTemplateName) + "\".");
    }
    return read_stored_template(*body);
}

namespace {

// Changing a printer's templates is changing the server's files: from this machine, or after an
// administrator's login through the auth service (as IPP's administering operations).
bool may_change(pappl_client_t* client) {
    // Three outcomes: CONTINUE lets the caller go on; FORBIDDEN throws, so that the refusal can
    // say which kind of login the server offers; any other status is sent here as the whole
    // response, and the caller must return without writing another.
    const http_status_t status = papplClientIsAuthorized(client);
    if (status == HTTP_STATUS_CONTINUE) return true;
    if (status != HTTP_STATUS_FORBIDDEN) {
        papplClientRespond(client, status, nullptr, nullptr, 0, 0);
        return false;
    }
    throw RequestError(403, papplSystemGetAuthService(papplClientGetSystem(client))
                                ? "Templates are changed by an administrator."
                                : "Templates are changed on the machine the server runs on (or "
                                  "after a login, with the server's auth-service).");
}

nlohmann::json template_entry(const std::string& name, const std::string& body) {
    nlohmann::json entry{{"name", name}};
    try {
        // Placeholders are not stored beside the body but read from it each time, so they cannot
        // disagree with it.
        entry["placeholders"] = read_stored_template(body).placeholders;
    } catch (const Error& e) {
        // A template the library no longer reads is listed, saying why, to be stored anew.
        entry["placeholders"] = nlohmann::json::array();
        entry["error"] = e.what();
    }
    return entry;
}

// GET /PRINTER/label/templates: the printer's templates, each with its placeholders.
bool serve_templates(pappl_client_t* client, void* data) {
    const auto& printer = *static_cast<const LabelPrinter*>(data);
    const bool page = false;
    return answered(client, page, [&] {
        if (!may_print(client, printer)) return true;
        check_origin(client);
        if (papplClientGetMethod(client) != HTTP_STATE_GET) {
            throw RequestError(405,
                               "The templates are listed with GET; each is stored with "
                               "PUT /PRINTER/label/templates/NAME.");
        }
        const TemplateStore& store = *printer.pages->templates;
        nlohmann::json list = nlohmann::json::array();
        // Names and bodies are fetched in separate steps; a name whose body is gone by the second
        // is left out of the list.
        for (const std::string& name : store.names(printer.id)) {
            if (const auto body = store.get(printer.id, name))
                list.push_back(template_entry(name, *body));
        }
        return respond_json(client, 200, {{"templates", list}});
    });
}

// GET, PUT and DELETE /PRINTER/label/templates/NAME: one template.
bool serve_template(pappl_client_t* client, void* data) {
    const auto& printer = *static_cast<const LabelPrinter*>(data);
    const bool page = false;
    return answered(client, page, [&] {
        if (!may_print(client, printer)) return true;
        check_origin(client);
        const std::string prefix = printer.path + "/label/templates/";
        const std::string uri = papplClientGetURI(client);
        // For a printer at "/B21", the URI "/B21/label/templates/small" gives "small". A URI
        // without the prefix gives an empty name, which then goes through the same check as the
        // others.
        const std::string name = uri.starts_with(prefix) ? uri.substr(prefix.size()) : "";
        if (!is_template_name(name)) {
            // Whatever body came with it goes with the connection.
            respond_error(client,
                          RequestError(400,
                                       "A template's name is 1 to 64 letters, digits, '_' "
                                       "and '-'."),
                          page);
            return false;
        }
        TemplateStore& store = *printer.pages->templates;
        const http_state_t method = papplClientGetMethod(client);
        if (method == HTTP_STATE_GET) {
            const std::optional<std::string> body = store.get(printer.id, name);
            // Called for its exception only; the result is not used.
            if (!body) stored_template(printer, name);  // says it is not there
            return respond(client, 200, "application/json", *body);
        }
        if (method == HTTP_STATE_PUT) {
            // Asked before the body is read. On false, may_change has already sent its response.
            if (!may_change(client)) return false;
            // The length the client declares is compared first, so a body announced as too large
            // is refused without reading it.
            if (httpGetLength2(papplClientGetHTTP(client)) > static_cast<off_t>(kMaxTemplateBytes))
                throw RequestError(413, "A template is at most 1 MiB.");
            const std::string body = read_body(client);
            // Kept only once the library reads it: what is stored can be filled.
            const LabelTemplate read = read_stored_template(body);
            // Every check comes before store.put, so a refused PUT leaves a template already
            // stored under this name as it was.
            if (read.request.count > kMaxServedLabels) {
                throw RequestError(413, "count is at most " + std::to_string(kMaxServedLabels) +
                                            " labels a request here.");
            }
            const bool added = store.put(printer.id, name, body);
            papplLogClient(client, PAPPL_LOGLEVEL_INFO, "Label template \"%s\" %s.", name.c_str(),
                           added ? "added" : "replaced");
            // 201 for a new name, 200 for a replaced one. The placeholders come from the parse
            // above, which tells the client at once what the template expects to be filled.
            return respond_json(client, added ? 201 : 200,
                                {{"name", name}, {"placeholders", read.placeholders}});
        }
        if (method == HTTP_STATE_DELETE) {
            if (!may_change(client)) return false;
            // A name with nothing to remove is answered with the same 404 as a GET for it.
            if (!store.remove(printer.id, name)) stored_template(printer, name);
            papplLogClient(client, PAPPL_LOGLEVEL_INFO, "Label template \"%s\" deleted.",
                           name.c_str());
            return respond_json(client, 200, {{"deleted", name}});
        }
        throw RequestError(405,
                           "A template is read with GET, stored with PUT and removed with "
                           "DELETE.");
    });
}

}  // namespace

void add_template_resources(pappl_printer_t* printer, const LabelPrinter& record) {
    pappl_system_t* system = papplPrinterGetSystem(printer);
    // PAPPL's callback data is a plain void*, so const is cast away here and put back by both
    // handlers. The address itself is kept, so the record must not move while the resources are
    // registered.
    void* data = const_cast<LabelPrinter*>(&record);
    char path[256];
    papplPrinterGetPath(printer, "label/templates", path, sizeof path);
    papplSystemAddResourceCallback(system, path, "application/json", serve_templates, data);
    papplPrinterGetPath(printer, "label/templates/*", path, sizeof path);
    papplSystemAddResourceCallback(system, path, "application/json", serve_template, data);
}

}  // namespace inkless::app
