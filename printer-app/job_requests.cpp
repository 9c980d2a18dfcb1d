/*
 * Wraps the library's handling of printer requests: the colour mode of a job request is settled
 * before the library sees it, and the answer is amended afterwards. Print, create and validate
 * requests are looked at; other operations pass through unchanged. The pointer to the attribute
 * also records, across the library's call, whether a mode was replaced.
 */
#include "printer-app/job_requests.hpp"

#include <pappl/pappl.h>

#include <array>
#include <vector>

#include "printer-app/interpose.hpp"

extern "C" void _papplPrinterProcessIPP(pappl_client_t* client);

namespace inkless::app {

std::optional<std::string> substitute_color_mode(std::string_view mode, bool fidelity) {
    // The modes every driver of this application takes (drivers.cpp).
    constexpr std::array<std::string_view, 4> taken = {"auto", "auto-monochrome", "bi-level",
                                                       "monochrome"};
    if (fidelity) return std::nullopt;
    for (std::string_view t : taken) {
        if (mode == t) return std::nullopt;
    }
    return "auto";
}

}  // namespace inkless::app

extern "C" void _papplPrinterProcessIPP(pappl_client_t* client) {
    // Looked up once, at the first call. Calling the function by its name here would enter this
    // definition again without end.
    static const auto pappl_process =
        inkless::app::next_definition<decltype(&_papplPrinterProcessIPP)>(
            "_papplPrinterProcessIPP");
    ipp_t* request = papplClientGetRequest(client);
    const ipp_op_t op = papplClientGetOperation(client);
    ipp_attribute_t* mode = nullptr;
    std::string asked;
    if (op == IPP_OP_PRINT_JOB || op == IPP_OP_CREATE_JOB || op == IPP_OP_VALIDATE_JOB) {
        mode = ippFindAttribute(request, "print-color-mode", IPP_TAG_KEYWORD);
        ipp_attribute_t* fidelity =
            ippFindAttribute(request, "ipp-attribute-fidelity", IPP_TAG_BOOLEAN);
        const char* value = mode ? ippGetString(mode, 0, nullptr) : nullptr;
        const auto substitute = value ? inkless::app::substitute_color_mode(
                                            value, fidelity && ippGetBoolean(fidelity, 0))
                                      : std::nullopt;
        if (substitute) {
            // Copied before the attribute is set, since `value` points into the string that is
            // replaced.
            asked = value;
            ippSetString(request, &mode, 0, substitute->c_str());
        } else {
            // Null from here on means that nothing was replaced, and the answer stays as the
            // library made it.
            mode = nullptr;
        }
    }
    pappl_process(client);
    ipp_t* response = papplClientGetResponse(client);
    // Another status, an error above all, must not be overwritten.
    if (!mode || !response || ippGetStatusCode(response) != IPP_STATUS_OK) return;
    ippSetStatusCode(response, IPP_STATUS_OK_IGNORED_OR_SUBSTITUTED);
    // The unsupported group comes after the operation attributes, before the job's: the job's
    // attributes move behind it.
    std::vector<ipp_attribute_t*> behind;
    for (ipp_attribute_t* attr = ippFirstAttribute(response); attr;
         attr = ippNextAttribute(response)) {
        if (ippGetGroupTag(attr) != IPP_TAG_OPERATION) behind.push_back(attr);
    }
    ippAddString(response, IPP_TAG_UNSUPPORTED_GROUP, IPP_TAG_KEYWORD, "print-color-mode", nullptr,
                 asked.c_str());
    for (ipp_attribute_t* attr : behind) {
        // The copy is appended at the end of the response, so copying and deleting in turn keeps
        // the attributes in their order.
        ippCopyAttribute(response, attr, 0);
        ippDeleteAttribute(response, attr);
    }
}
