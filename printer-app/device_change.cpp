/*
 * Takes over PAPPL's client-side modify command: with a device URI among the options it moves the
 * printer by IPP requests, without one it forwards the call untouched. The move uses a single HTTP
 * connection and a fixed order: fetch the printer's attributes, check them and the new device,
 * delete, create, restore settings. Because the checks precede the delete, a refusal there leaves
 * the printer as it was. The fetched answer must live until the end, as it supplies the name, the
 * driver lookup, the printer's id and the settings to put back. Failures travel up as text, which
 * move_printer prints before returning 1.
 */
#include "printer-app/device_change.hpp"

#include <cups/cups.h>
#include <pappl/pappl.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "inkless/inkless.hpp"
#include "printer-app/drivers.hpp"
#include "printer-app/interpose.hpp"
#include "printer-app/new_printers.hpp"

extern "C" {
// Declared by hand, and C linkage carries no parameter types: a signature that differed from the
// library's would still link and go wrong only at run time.
http_t* _papplMainloopConnect(const char* base_name, bool auto_start);
http_t* _papplMainloopConnectURI(const char* base_name, const char* printer_uri, char* resource,
                                 size_t resourcesize);
int _papplMainloopModifyPrinter(const char* base_name, int num_options, cups_option_t* options);
}

namespace inkless::app {

namespace {

struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};

// The resource part of `uri`, where a request to it is posted, and the system's URI beside it.
struct UriParts {
    std::string resource, system_uri;
};

UriParts parts_of(const std::string& uri) {
    char scheme[32], userpass[256], host[256], resource[1024], system_uri[1024];
    int port = 0;
    httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, userpass,
                    sizeof userpass, host, sizeof host, &port, resource, sizeof resource);
    httpAssembleURI(HTTP_URI_CODING_ALL, system_uri, sizeof system_uri, scheme, nullptr, host, port,
                    "/ipp/system");
    return {resource, system_uri};
}

// `target` names the attribute that holds `uri`: "system-uri" for requests that create or delete,
// "printer-uri" for those to one printer. It is added straight after the charset and language that
// ippNewRequest puts in, the order IPP prescribes.
Ipp new_request(ipp_op_t op, const char* target, const std::string& uri) {
    Ipp request(ippNewRequest(op));
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, target, nullptr, uri.c_str());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    return request;
}

// Sends `request`; the answer when it succeeded, else none, with the reason in `why`.
Ipp send(http_t* http, Ipp request, const std::string& uri, std::string& why) {
    // cupsDoRequest frees the request itself, so ownership is released to it; keeping it here
    // would free it twice.
    Ipp answer(cupsDoRequest(http, request.release(), parts_of(uri).resource.c_str()));
    // The successful statuses run up to this one, so an answer that succeeded with remarks still
    // counts as success.
    if (cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
        why = cupsLastErrorString();
        return nullptr;
    }
    return answer;
}

// Null when the attribute is missing. The text belongs to `ipp` and is gone once that is freed.
const char* text_of(ipp_t* ipp, const char* name) {
    return ippGetString(ippFindAttribute(ipp, name, IPP_TAG_ZERO), 0, nullptr);
}

// A missing attribute reads as 0, so a printer that reports no queued-job-count counts as having
// no jobs.
int integer_of(ipp_t* ipp, const char* name) {
    return ippGetInteger(ippFindAttribute(ipp, name, IPP_TAG_ZERO), 0);
}

// Creates printer `name` on `device_uri`; the reason it was refused, if it was.
std::optional<std::string> create(http_t* http, const std::string& system_uri,
                                  const std::string& name, const std::string& driver,
                                  const std::string& device_uri) {
    Ipp request = new_request(IPP_OP_CREATE_PRINTER, "system-uri", system_uri);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_CONST_TAG(IPP_TAG_KEYWORD),
                 "printer-service-type", nullptr, "print");
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "smi55357-driver", nullptr,
                 driver.c_str());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "smi55357-device-uri", nullptr,
                 device_uri.c_str());
    ippAddString(request.get(), IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr,
                 name.c_str());
    std::string why;
    // The filled optional itself means refusal, even should its text be empty; success is nullopt.
    if (!send(http, std::move(request), system_uri, why)) return why;
    return std::nullopt;
}

// Sets on the printer at `printer_uri` every settable attribute `old` holds, one at a time: a
// value that PAPPL 1.3.1 reports but does not take back (multiple-document-handling-default's)
// is its own default, not a setting, and is passed over.
std::optional<std::string> restore_settings(http_t* http, const std::string& printer_uri,
                                            ipp_t* old) {
    // PAPPL 1.3.1 names the list printer-settable-attributes.
    ipp_attribute_t* settable =
        ippFindAttribute(old, "printer-settable-attributes-supported", IPP_TAG_KEYWORD);
    if (!settable) settable = ippFindAttribute(old, "printer-settable-attributes", IPP_TAG_KEYWORD);
    // A request for each attribute keeps one refused value from taking the others down with it.
    // With neither list in the answer the count is 0 and nothing is sent.
    for (int i = 0; i < ippGetCount(settable); ++i) {
        const char* name = ippGetString(settable, i, nullptr);
        ipp_attribute_t* value = ippFindAttribute(old, name, IPP_TAG_ZERO);
        // An out-of-band value ("unknown", "no-value") is a setting never made.
        if (!value || ippGetValueTag(value) < IPP_TAG_INTEGER) continue;
        Ipp request = new_request(IPP_OP_SET_PRINTER_ATTRIBUTES, "printer-uri", printer_uri);
        // A full copy (0), not a reference into `old`: the request is freed once sent, while `old`
        // is still being read. The copy keeps its attribute group, so it follows the operation
        // attributes.
        ippCopyAttribute(request.get(), value, 0);
        std::string why;
        // cupsLastError still speaks of the request just sent, so no other CUPS call may come
        // between. Any refusal but this one ends the loop, leaving the later attributes unset.
        if (!send(http, std::move(request), printer_uri, why) &&
            cupsLastError() != IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES) {
            return std::string(name) + ": " + why;
        }
    }
    return std::nullopt;
}

// Returns 0 once the printer is moved with its settings, else 1 after printing the reason. `say`
// returns 1 so that a failing step can leave with one statement.
int move_printer(const char* base_name, int num_options, cups_option_t* options,
                 const std::string& device_uri) {
    auto say = [&](const std::string& message) {
        std::fprintf(stderr, "%s: %s\n", base_name, message.c_str());
        return 1;
    };
    const char* name_option = cupsGetOption("printer-name", num_options, options);
    const char* uri_option = cupsGetOption("printer-uri", num_options, options);
    std::unique_ptr<http_t, HttpClose> http;
    std::string printer_uri;
    // A URI wins over a name when both are given; the name used from then on is the one the
    // printer itself reports.
    if (uri_option) {
        char resource[1024];
        http.reset(_papplMainloopConnectURI(base_name, uri_option, resource, sizeof resource));
        printer_uri = uri_option;
    } else {
        if (!name_option) return say("Missing '-d PRINTER'.");
        http.reset(_papplMainloopConnect(base_name, true));
        char uri[1024];
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                         "/ipp/print/%s", name_option);
        printer_uri = uri;
    }
    if (!http) return 1;  // PAPPL has said why
    const std::string system_uri = parts_of(printer_uri).system_uri;

    std::string why;
    Ipp ask = new_request(IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri", printer_uri);
    ippAddString(ask.get(), IPP_TAG_OPERATION, IPP_CONST_TAG(IPP_TAG_KEYWORD),
                 "requested-attributes", nullptr, "all");
    const Ipp old = send(http.get(), std::move(ask), printer_uri, why);
    if (!old) return say("Unable to get information for printer: " + why);
    const char* name_text = text_of(old.get(), "printer-name");
    const std::string name = name_text ? name_text : "";
    const char* make = text_of(old.get(), "printer-make-and-model");
    const char* driver_option = cupsGetOption("smi55357-driver", num_options, options);
    // A driver given on the command line wins over the one found from the printer's make and
    // model, so a move can change the driver too. Either way it must belong to a known model
    // before anything is deleted.
    const std::optional<std::string> driver =
        driver_option ? std::optional<std::string>(driver_option) : driver_of(make ? make : "");
    if (!driver) return say("printer " + name + " is not a Niimbot printer of this application");
    if (!model_of_driver(*driver)) return say("unknown driver " + *driver + " (see drivers)");
    if (integer_of(old.get(), "queued-job-count") > 0 ||
        integer_of(old.get(), "printer-state") == IPP_PSTATE_PROCESSING) {
        return say("printer " + name +
                   " has jobs waiting or printing; change its device once they have ended");
    }
    // The last check before the delete, after which a bad device would cost the user the printer.
    if (const auto fault = device_fault(device_uri, true)) return say(fault->message);

    Ipp remove = new_request(IPP_OP_DELETE_PRINTER, "system-uri", system_uri);
    // The delete is addressed to the system, so the id from the fetched answer is what picks the
    // printer.
    ippAddInteger(remove.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "printer-id",
                  integer_of(old.get(), "printer-id"));
    if (!send(http.get(), std::move(remove), system_uri, why)) {
        return say("Unable to delete printer: " + why);
    }
    // The old printer is gone by now, so a refusal spells out the add command, with name and
    // driver filled in, to bring it back by hand.
    if (const auto refused = create(http.get(), system_uri, name, *driver, device_uri)) {
        return say("printer " + name + " was deleted but could not be added on " + device_uri +
                   ": " + *refused + "; add it with: add -d " + name + " -m " + *driver +
                   " -v DEVICE-URI");
    }
    // Uses the old printer's URI, which relies on the new one answering there under its unchanged
    // name. A failure here leaves the new printer in place with the settings made so far, yet
    // still returns 1.
    if (const auto refused = restore_settings(http.get(), printer_uri, old.get())) {
        return say("printer " + name + " is on " + device_uri +
                   " but not all of its settings were kept: " + *refused);
    }
    return 0;
}

}  // namespace

}  // namespace inkless::app

// Has the name of PAPPL's own function, so that one must be looked up as the next definition;
// calling it by name would recurse. The lookup is done once and kept.
extern "C" int _papplMainloopModifyPrinter(const char* base_name, int num_options,
                                           cups_option_t* options) {
    static const auto pappl_modify =
        inkless::app::next_definition<decltype(&_papplMainloopModifyPrinter)>(
            "_papplMainloopModifyPrinter");
    const char* device = cupsGetOption("smi55357-device-uri", num_options, options);
    if (!device) return pappl_modify(base_name, num_options, options);
    const std::string device_uri = device;
    if (const int status = inkless::app::move_printer(base_name, num_options, options, device_uri))
        return status;
    // Whatever else the command line asks for (-o NAME=VALUE) is PAPPL's to set.
    num_options = cupsRemoveOption("smi55357-device-uri", num_options, &options);
    // Both options were dealt with by the move. Removing them shortens the list in place, hence
    // the new count.
    num_options = cupsRemoveOption("smi55357-driver", num_options, &options);
    for (int i = 0; i < num_options; ++i) {
        // The name and URI only say which printer is meant. With just "printer-name" left the work
        // is done; with "media-default" beside it, the whole remaining list goes to PAPPL, which
        // needs the name as well.
        if (std::strcmp(options[i].name, "printer-name") != 0 &&
            std::strcmp(options[i].name, "printer-uri") != 0)
            return pappl_modify(base_name, num_options, options);
    }
    return 0;
}
