#include "printer-app/page.hpp"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "printer-app/devices.hpp"
#include "printer-app/faults.hpp"
#include "printer-app/job_options.hpp"
#include "printer-app/printer_state.hpp"

namespace inkless::app {

namespace {

constexpr auto kCancelCheck = std::chrono::milliseconds(100);

// The job's own print-color-mode, as its client sent it (PAPPL's options have resolved the
// automatic modes already); empty when it named none.
std::string asked_color_mode(pappl_job_t* job) {
    ipp_attribute_t* attr = papplJobGetAttribute(job, "print-color-mode");
    const char* mode = attr ? ippGetString(attr, 0, nullptr) : nullptr;
    return mode ? mode : "";
}

pappl_color_mode_t default_color_mode(pappl_job_t* job) {
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(papplJobGetPrinter(job), &data);
    return data.color_default;
}

// One try of the label: the library's error when it does not print.
void print_once(pappl_job_t* job, pappl_device_t* device, const pappl_pr_options_t* options,
                const Image& page) {
    const Model& model = state_of(job).model;
    std::stop_source stop;
    // While the page prints, a cancel stops it. The watch ends as soon as the page has
    // printed, not at its next look.
    std::jthread watch([job, &stop](std::stop_token done) {
        std::mutex mutex;
        std::condition_variable_any woken;
        std::unique_lock lock(mutex);
        while (!woken.wait_for(lock, done, kCancelCheck, [] { return false; })) {
            if (done.stop_requested()) return;
            if (papplJobIsCanceled(job)) {
                stop.request_stop();
                return;
            }
        }
    });
    // A reply the link hands over in pieces is read on at once: a label costs the line's
    // time, not a retry pause for each request.
    PrinterClient printer(borrow_link(device, stop.get_token()),
                          PrinterClient::Exchange::whole_replies);
    // Thresholded pages print crisp edges; otherwise the library dithers.
    printer.print_image(
        dithers(asked_color_mode(job), options->print_quality, default_color_mode(job))
            ? page
            : page.thresholded(),
        PrintSettings(
            model,
            density_of(options->darkness_configured, options->print_darkness, model.max_density),
            PrintSettings::Wider::centred),
        stop.get_token());
}

// What a failed label shows of its printer. A refused print, with the heartbeat saying the
// roll holds no labels, is the roll's state: a user loads labels rather than looks for a fault.
pappl_preason_t shown_reason(const std::exception& e, pappl_device_t* device) {
    if (!dynamic_cast<const RefusalError*>(&e)) return reason_of(e);
    try {
        PrinterClient printer(borrow_link(device), PrinterClient::Exchange::whole_replies);
        const HeartbeatInfo state = printer.heartbeat();
        if (state.paperstate && *state.paperstate != 0) return PAPPL_PREASON_MEDIA_EMPTY;
    } catch (const std::exception& again) {
        if (spoils_link(again)) drop_link(device);
    }
    return reason_of(e);
}

}  // namespace

bool print_page(pappl_job_t* job, pappl_device_t* device, const pappl_pr_options_t* options,
                const Image& page) {
    PrinterWait wait(job);
    for (;;) {
        try {
            print_once(job, device, options, page);
            clear_fault(papplJobGetPrinter(job));
            return true;
        } catch (const std::exception& e) {
            if (spoils_link(e)) drop_link(device);
            if (!waits_for_printer(e) || !wait.pause(e.what(), shown_reason(e, device))) {
                fail_job(job, e.what(), reason_of(e));
                return false;
            }
        }
    }
}

}  // namespace inkless::app
