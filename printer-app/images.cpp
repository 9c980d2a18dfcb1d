/*
 * Prints an image document as labels within PAPPL's filter call. The file is loaded and turned
 * once, then the same pixels go to print_page for each copy. The length check runs inside the
 * loader's size callback, so it needs the turn and the model's limit beforehand. Exceptions become
 * job messages through fail_job, and the print options are released after the handlers.
 */
#include "printer-app/images.hpp"

#include <algorithm>
#include <exception>
#include <string>

#include "inkless/inkless.hpp"
#include "printer-app/faults.hpp"
#include "printer-app/job_options.hpp"
#include "printer-app/media.hpp"
#include "printer-app/page.hpp"
#include "printer-app/printer_state.hpp"
#include "printer-app/supplies.hpp"

namespace inkless::app {

namespace {

// The image's sides after a turn of `degrees`.
bool turned_sideways(int degrees) { return degrees == 90 || degrees == 270; }

}  // namespace

bool print_image_file(pappl_job_t* job, pappl_device_t* device, void*) {
    PrinterState& state = state_of(job);
    if (!papplJobGetFilename(job)) {
        fail_job(job, "the job has no document", PAPPL_PREASON_NONE);
        return false;
    }
    pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 1, false);
    bool printed = false;
    try {
        const int degrees = turn_of(options->orientation_requested);
        const int longest = longest_label_dots(state.model);
        // One pixel a dot, as the command prints; the library's loaders and limits apply.
        const Image image =
            Image::load(papplJobGetFilename(job), [&](int width, int height) {
                // The callback sees the sides as stored, before rotated() runs, so a quarter turn
                // makes the width the label's length: 600 x 400 pixels turned by 90 degrees needs
                // 600 rows.
                const int rows = turned_sideways(degrees) ? width : height;
                if (rows > longest) {
                    throw ImageError("image of " + std::to_string(width) + " x " +
                                     std::to_string(height) +
                                     " pixels is longer than the longest label this "
                                     "printer takes (" +
                                     std::to_string(longest) + " dots)");
                }
            }).rotated(degrees);
        // A copies value of 0 or less still prints one label.
        const int copies = std::max(options->copies, 1);
        papplJobSetImpressions(job, copies);
        printed = true;
        for (int copy = 0; copy < copies && printed; ++copy) {
            printed = print_page(job, device, options, image);
            // PAPPL adds this number to the completed count, so it is 1 for each copy and not the
            // running total.
            if (printed) papplJobSetImpressionsCompleted(job, 1);
        }
    } catch (const ImageError& e) {
        // The message names the spooled copy; the user knows the document by its job's name.
        const std::string spooled = papplJobGetFilename(job) + std::string(": ");
        std::string message = e.what();
        if (message.starts_with(spooled)) {
            // Swaps the spooled path at the front for the job's name and keeps the rest of the
            // message.
            message.replace(0, spooled.size(), papplJobGetName(job) + std::string(": "));
        } else if (message.starts_with("image of ")) {
            // The length refusal thrown above starts this way and names no file, so the job's name
            // is put in front.
            message = papplJobGetName(job) + std::string(": ") + message;
        }
        fail_job(job, message, PAPPL_PREASON_NONE);
    } catch (const std::exception& e) {
        fail_job(job, e.what(), reason_of(e));
    }
    papplJobDeletePrintOptions(options);
    if (printed) refresh_supplies(job, device);
    return printed;
}

}  // namespace inkless::app
