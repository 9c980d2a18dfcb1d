// Templates as a client stores them, fuzzed: a template reads within every bound, or is refused
// with a LabelRequestError that says why; a read one fills (each placeholder given a value made
// of its own name and braces) to texts and codes within their bounds, or is refused as too
// large; nothing else.
#include <cstdlib>
#include <string>
#include <string_view>

#include "inkless/inkless.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    inkless::LabelTemplate label_template;
    try {
        label_template = inkless::read_label_template(json);
    } catch (const inkless::LabelRequestError& e) {
        if (std::string_view(e.what()).empty()) std::abort();
        return 0;
    }
    if (label_template.placeholders.size() > inkless::kMaxPlaceholders) std::abort();
    for (const auto& name : label_template.placeholders) {
        if (name.empty() || name.size() > inkless::kMaxPlaceholderName) std::abort();
    }
    try {
        const auto request = inkless::fill_label_template(
            label_template, [](std::string_view name) -> std::optional<std::string> {
                if (name.size() % 3 == 0) return std::nullopt;  // some have no value
                return "{" + std::string(name) + "}}{n}";
            });
        std::size_t text = 0;
        for (const auto& element : request.elements) {
            if (element.kind == inkless::LabelRequest::Kind::text) {
                text += element.value.size();
            } else if (element.kind != inkless::LabelRequest::Kind::image &&
                       element.value.size() > inkless::kMaxLabelCodeBytes) {
                std::abort();
            }
            // The numbering, the rule's last step, takes whatever a fill leaves.
            inkless::fill_numbering(element.value, 7, "2027-01-04");
        }
        if (text > inkless::kMaxLabelTextBytes) std::abort();
    } catch (const inkless::LabelRequestError& e) {
        if (std::string_view(e.what()).empty()) std::abort();
    }
    return 0;
}
