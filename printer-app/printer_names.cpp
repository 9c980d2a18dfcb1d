/*
 * Vets a printer's name before PAPPL makes the printer. papplPrinterCreate here asks name_fault
 * first: a fault is logged and ends the call with null and EINVAL, and a good name goes on,
 * arguments unchanged, to the next definition. name_fault returns the first fault it meets.
 */
#include "printer-app/printer_names.hpp"

#include <pappl/pappl.h>

#include <cerrno>

#include "printer-app/interpose.hpp"

namespace inkless::app {

namespace {

// The length of the UTF-8 sequence at the start of `s`, 0 when it is not one.
std::size_t utf8_length(std::string_view s) {
    const auto lead = static_cast<unsigned char>(s[0]);
    // Bytes 0x80 to 0xC1 cannot start a sequence, and leads from 0xF5 up would pass U+10FFFF; 0xC3
    // gives 2.
    const std::size_t length = lead < 0x80   ? 1
                               : lead < 0xC2 ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF5 ? 4
                                             : 0;
    // Checked before the loop, which would otherwise read past a sequence cut short at the end.
    if (length == 0 || length > s.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0;
    }
    return length;
}

}  // namespace

std::optional<std::string> name_fault(std::string_view name) {
    if (name.empty()) return "a printer needs a name";
    if (name == "." || name == "..") return "dot and dot-dot name folders, not printers";
    if (name.size() > kLongestPrinterName) {
        return "a name has at most " + std::to_string(kLongestPrinterName) + " bytes";
    }
    // Steps by whole sequences, so `c` is a lead byte and the rest handed to utf8_length is never
    // empty, as its s[0] needs.
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) return "a name holds no control characters";
        if (c == '/') return "a name holds no slash";
        const std::size_t length = utf8_length(name.substr(i));
        if (length == 0) return "a name is UTF-8 text";
        i += length;
    }
    return std::nullopt;
}

}  // namespace inkless::app

extern "C" pappl_printer_t* papplPrinterCreate(pappl_system_t* system, int printer_id,
                                               const char* printer_name, const char* driver_name,
                                               const char* device_id, const char* device_uri) {
    static const auto real =
        inkless::app::next_definition<decltype(&papplPrinterCreate)>("papplPrinterCreate");
    // A null name counts as empty and is refused.
    if (const auto fault = inkless::app::name_fault(printer_name ? printer_name : "")) {
        // The name is not shown: it may be what cannot be shown.
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "Printer name refused: %s.", fault->c_str());
        // Set after logging, which could change errno itself.
        errno = EINVAL;
        return nullptr;
    }
    return real(system, printer_id, printer_name, driver_name, device_id, device_uri);
}
