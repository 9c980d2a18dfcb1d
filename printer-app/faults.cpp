#include "printer-app/faults.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <system_error>

#include "inkless/inkless.hpp"
#include "printer-app/interpose.hpp"

extern "C" void _papplPrinterCopyStateNoLock(pappl_printer_t* printer, ipp_tag_t group_tag,
                                             ipp_t* ipp, pappl_client_t* client, cups_array_t* ra);

namespace inkless::app {

namespace {

// The message of each printer whose state shows a fault.
class ShownFaults {
  public:
    void show(pappl_printer_t* printer, const std::string& message) {
        const std::lock_guard lock(_mutex);
        _messages[printer] = message;
    }
    void clear(pappl_printer_t* printer) {
        const std::lock_guard lock(_mutex);
        _messages.erase(printer);
    }
    std::optional<std::string> of(pappl_printer_t* printer) {
        const std::lock_guard lock(_mutex);
        const auto found = _messages.find(printer);
        if (found == _messages.end()) return std::nullopt;
        return found->second;
    }

  private:
    std::mutex _mutex;
    std::map<pappl_printer_t*, std::string> _messages;
};

ShownFaults& shown_faults() {
    static ShownFaults faults;
    return faults;
}

}  // namespace

pappl_preason_t reason_of(const std::exception& e) {
    if (dynamic_cast<const PrintStopped*>(&e) || dynamic_cast<const ImageError*>(&e)) {
        return PAPPL_PREASON_NONE;
    }
    if (dynamic_cast<const CommunicationError*>(&e) || dynamic_cast<const std::system_error*>(&e)) {
        return PAPPL_PREASON_OFFLINE;
    }
    return PAPPL_PREASON_OTHER;
}

bool spoils_link(const std::exception& e) {
    return dynamic_cast<const PrintStopped*>(&e) || dynamic_cast<const CommunicationError*>(&e) ||
           dynamic_cast<const std::system_error*>(&e);
}

void fail_job(pappl_job_t* job, const std::string& message, pappl_preason_t reason) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
    papplJobSetMessage(job, "%s", message.c_str());
    if (reason != PAPPL_PREASON_NONE) {
        shown_faults().show(papplJobGetPrinter(job), message);
        papplPrinterSetReasons(papplJobGetPrinter(job), reason, PAPPL_PREASON_NONE);
    }
}

void clear_fault(pappl_printer_t* printer) {
    shown_faults().clear(printer);
    papplPrinterSetReasons(printer, PAPPL_PREASON_NONE,
                           PAPPL_PREASON_OFFLINE | PAPPL_PREASON_OTHER);
}

void forget_fault(pappl_printer_t* printer) { shown_faults().clear(printer); }

}  // namespace inkless::app

extern "C" void _papplPrinterCopyStateNoLock(pappl_printer_t* printer, ipp_tag_t group_tag,
                                             ipp_t* ipp, pappl_client_t* client, cups_array_t* ra) {
    static const auto pappl_copy =
        inkless::app::next_definition<decltype(&_papplPrinterCopyStateNoLock)>(
            "_papplPrinterCopyStateNoLock");
    pappl_copy(printer, group_tag, ipp, client, ra);
    const std::optional<std::string> fault = inkless::app::shown_faults().of(printer);
    if (!fault) return;
    // The message PAPPL added is the last of its name in the group it wrote.
    ipp_attribute_t* message = nullptr;
    for (ipp_attribute_t* attr = ippFindAttribute(ipp, "printer-state-message", IPP_TAG_ZERO); attr;
         attr = ippFindNextAttribute(ipp, "printer-state-message", IPP_TAG_ZERO)) {
        message = attr;
    }
    if (!message) return;
    ippDeleteAttribute(ipp, message);
    ippAddString(ipp, group_tag, IPP_TAG_TEXT, "printer-state-message", nullptr, fault->c_str());
}
