#include "printer-app/raster.hpp"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "inkless/inkless.hpp"
#include "printer-app/faults.hpp"
#include "printer-app/media.hpp"
#include "printer-app/one_bit.hpp"
#include "printer-app/page.hpp"
#include "printer-app/printer_state.hpp"
#include "printer-app/supplies.hpp"

namespace inkless::app {

namespace {

// A raster job: the page being received, one line at a time, and the pages printed so far,
// for the copies after the first.
struct RasterJob {
    int width = 0;  // dots across the page, as it arrives (the print keeps what the head takes)
    int height = 0;
    bool one_bit = false;
    bool one_is_black = false;
    std::string fault;    // a page could not be received; PAPPL ignores a failed line
    bool failed = false;  // some page did not reach the printer whole
    std::vector<std::uint8_t> gray;
    int pages_printed = 0;
    std::vector<Image> printed;  // kept only when there are copies to make
};

RasterJob& raster_of(pappl_job_t* job) { return *static_cast<RasterJob*>(papplJobGetData(job)); }

bool start_job(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
    papplJobSetData(job, new RasterJob());
    return true;
}

}  // namespace

std::optional<std::string> page_header_fault(const cups_page_header2_t& header,
                                             const Model& model) {
    const std::uint64_t width = header.cupsWidth, height = header.cupsHeight;
    const std::uint64_t bits = header.cupsBitsPerPixel;
    const std::string page =
        "page of " + std::to_string(width) + " x " + std::to_string(height) + " dots";
    const auto longest = static_cast<std::uint64_t>(longest_label_dots(model));
    const auto widest = static_cast<std::uint64_t>(widest_label_dots(model));
    if (height > longest) {
        return page + " is longer than the longest label this printer takes (" +
               std::to_string(longest) + " dots)";
    }
    if (width > widest) {
        return page + " is wider than the widest label this printer takes (" +
               std::to_string(widest) + " dots)";
    }
    if (width == 0 || height == 0) return page + " has no dots";
    if (bits != 1 && bits != 8) {
        return "bad raster page header: " + std::to_string(bits) +
               " bits a dot, where this printer takes 1 or 8";
    }
    if (header.cupsBytesPerLine != (width * bits + 7) / 8) {
        return "bad raster page header: " + std::to_string(header.cupsBytesPerLine) +
               " bytes a line for " + std::to_string(width) + " dots of " + std::to_string(bits) +
               " bits";
    }
    constexpr unsigned kMostDpi = 9600;
    for (const unsigned dpi : header.HWResolution) {
        if (dpi == 0 || dpi > kMostDpi) {
            return "bad raster page header: a resolution of " + std::to_string(dpi) + " dpi";
        }
    }
    return std::nullopt;
}

namespace {

bool start_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned) {
    RasterJob& raster = raster_of(job);
    const Model& model = state_of(job).model;
    // PAPPL hands over the page's header as the client sent it.
    const auto& header = options->header;
    raster.width = raster.height = 0;
    if (const auto fault = page_header_fault(header, model)) {
        fail_job(job, *fault, PAPPL_PREASON_NONE);
        raster.failed = true;
        return false;
    }
    raster.width = static_cast<int>(header.cupsWidth);
    raster.height = static_cast<int>(header.cupsHeight);
    raster.one_bit = header.cupsBitsPerPixel == 1;
    raster.one_is_black = header.cupsColorSpace == CUPS_CSPACE_K;
    raster.fault.clear();
    raster.gray.assign(
        static_cast<std::size_t>(raster.width) * static_cast<std::size_t>(raster.height), 255);
    return true;
}

bool write_line(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned y,
                const unsigned char* line) {
    RasterJob& raster = raster_of(job);
    if (static_cast<int>(y) >= raster.height) {
        raster.fault = "line " + std::to_string(y) + " is below the page's " +
                       std::to_string(raster.height) + " lines";
        return false;
    }
    std::uint8_t* out = raster.gray.data() + static_cast<std::size_t>(y) * raster.width;
    if (raster.one_bit) {
        expand_one_bit(line, 0, static_cast<std::size_t>(raster.width), raster.one_is_black, out);
    } else {
        std::memcpy(out, line, static_cast<std::size_t>(raster.width));
    }
    return true;
}

bool end_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned) {
    RasterJob& raster = raster_of(job);
    if (papplJobGetState(job) == IPP_JSTATE_ABORTED) {
        // PAPPL ended the job: the page was cut short, and its message says so.
        raster.failed = true;
        return false;
    }
    if (!raster.fault.empty()) {
        fail_job(job, raster.fault, PAPPL_PREASON_NONE);
    } else {
        Image page = Image::from_pixels(raster.width, raster.height, 1, raster.gray);
        if (print_page(job, device, options, page)) {
            // The other copies are printed at the end of the job, each a copy of every page.
            if (options->copies > 1) raster.printed.push_back(std::move(page));
            ++raster.pages_printed;
            return true;
        }
    }
    raster.failed = true;
    return false;
}

// PAPPL 1.3.1 ends a job whose page header it refuses with its bare "Job aborted.": say why.
void explain_refused_page(pappl_job_t* job) {
    const pappl_jreason_t reasons = papplJobGetReasons(job);
    if (reasons & PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR) {
        fail_job(job, "colour raster pages are not printed: send gray (sgray_8 or W8)",
                 PAPPL_PREASON_NONE);
    } else {
        // A format error, or a header PAPPL's own checks refuse without a reason (no dots).
        fail_job(job, "bad raster page header", PAPPL_PREASON_NONE);
    }
}

bool end_job(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
    const std::unique_ptr<RasterJob> raster(&raster_of(job));
    papplJobSetData(job, nullptr);
    if (raster->failed) return false;
    if (papplJobGetState(job) == IPP_JSTATE_ABORTED) {
        explain_refused_page(job);
        return false;
    }
    for (int copy = 1; copy < options->copies; ++copy) {
        for (const Image& page : raster->printed) {
            if (!print_page(job, device, options, page)) return false;
            papplJobSetImpressionsCompleted(job, 1);
        }
    }
    if (raster->pages_printed > 0) refresh_supplies(job, device);
    return true;
}

}  // namespace

void use_raster_callbacks(pappl_pr_driver_data_t& driver) {
    driver.rstartjob_cb = start_job;
    driver.rstartpage_cb = start_page;
    driver.rwriteline_cb = write_line;
    driver.rendpage_cb = end_page;
    driver.rendjob_cb = end_job;
}

}  // namespace inkless::app
