/*
 * Drops repeated values from a request's requested-attributes before libcups builds its array from
 * them; the request itself is rewritten, so whatever reads the attribute later sees the shorter
 * list too.
 */
#include "printer-app/requested_attributes.hpp"

#include <cups/ipp.h>

#include <unordered_set>

#include "printer-app/interpose.hpp"

namespace inkless::app {

std::vector<std::string> first_of_each(const std::vector<std::string>& values) {
    std::unordered_set<std::string> seen;
    std::vector<std::string> kept;
    for (const std::string& value : values) {
        // insert reports true just for a value not seen before: all, media, all gives all, media.
        if (seen.insert(value).second) kept.push_back(value);
    }
    return kept;
}

}  // namespace inkless::app

extern "C" cups_array_t* ippCreateRequestedArray(ipp_t* request) {
    static const auto real = inkless::app::next_definition<decltype(&ippCreateRequestedArray)>(
        "ippCreateRequestedArray");
    ipp_attribute_t* requested =
        request ? ippFindAttribute(request, "requested-attributes", IPP_TAG_KEYWORD) : nullptr;
    // A single value cannot repeat; that case, a null request and an absent attribute go straight
    // to libcups.
    if (requested && ippGetCount(requested) > 1) {
        std::vector<std::string> values;
        for (int i = 0; i < ippGetCount(requested); ++i) {
            const char* value = ippGetString(requested, i, nullptr);
            values.emplace_back(value ? value : "");
        }
        const std::vector<std::string> kept = inkless::app::first_of_each(values);
        if (kept.size() < values.size()) {
            // Anew rather than by ippDeleteValues, which never deletes an attribute's last value.
            std::vector<const char*> texts;
            for (const std::string& value : kept) texts.push_back(value.c_str());
            // The strings in kept are copies, so they outlive the attribute deleted here.
            ippDeleteAttribute(request, requested);
            ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                          static_cast<int>(texts.size()), nullptr, texts.data());
        }
    }
    return real(request);
}
