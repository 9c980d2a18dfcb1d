#include "printer-app/driver.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>

#include "inkless/inkless.hpp"
#include "printer-app/devices.hpp"
#include "printer-app/one_bit.hpp"

namespace inkless::app {

namespace {

constexpr const char* kPrefix = "niimbot_";
constexpr int kDpi = 203;
constexpr int kMargin = 1;  // in hundredths of a millimetre

// Label sizes in common use for each printhead width, then the custom range.
const char* const kWideMedia[] = {"om_40x30_40x30mm", "om_50x30_50x30mm",   "om_40x60_40x60mm",
                                  "om_50x80_50x80mm", "custom_min_10x10mm", "custom_max_50x200mm"};
const char* const kNarrowMedia[] = {"om_12x40_12x40mm", "om_15x30_15x30mm", "om_14x50_14x50mm",
                                    "custom_min_10x10mm", "custom_max_15x200mm"};

// A raster job as PAPPL hands it over: the page being received, one line at a time, kept as
// 8-bit gray, and the pages printed so far, for the copies after the first.
struct RasterJob {
    int width = 0;
    int height = 0;
    bool one_bit = false;
    bool one_is_black = false;
    std::string fault;    // a page could not be received; PAPPL ignores a failed line
    bool failed = false;  // some page did not reach the printer whole
    std::vector<std::uint8_t> gray;
    int pages_printed = 0;
    std::vector<Image> printed;  // kept only when there are copies to make
};

// The device's link lent to a client for one page; the device keeps it. A stop asked for
// ends the page at the next read: a request that waits out its retry window (a printer that
// answers slowly or not at all) does not hold a cancelled job for seconds.
class BorrowedLink : public BaseTransport {
  public:
    explicit BorrowedLink(BaseTransport& link, std::stop_token stop = {})
        : _link(link), _stop(std::move(stop)) {}
    Bytes read(std::size_t length) override {
        if (_stop.stop_requested()) throw PrintStopped();
        return _link.read(length);
    }
    std::size_t write(std::span<const std::uint8_t> data) override { return _link.write(data); }

  private:
    BaseTransport& _link;
    std::stop_token _stop;
};

// What the application keeps for each printer, as its driver's extension data.
struct PrinterState {
    Model model;
    std::set<int> held;  // the waiting jobs this application holds to keep their order
};

PrinterState& state_of(pappl_job_t* job) {
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(papplJobGetPrinter(job), &data);
    return *static_cast<PrinterState*>(data.extension);
}

const Model& model_of(pappl_job_t* job) { return state_of(job).model; }

// A job that cannot go on: its message is the job's; a fault of the printer or its link also
// shows in the printer's state until a job prints again.
void fail_job(pappl_job_t* job, const std::string& message, pappl_preason_t reason) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
    papplJobSetMessage(job, "%s", message.c_str());
    if (reason != PAPPL_PREASON_NONE) {
        papplPrinterSetReasons(papplJobGetPrinter(job), reason, PAPPL_PREASON_NONE);
    }
}

bool start_job(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
    papplJobSetData(job, new RasterJob);
    return true;
}

// The largest raster page kept: rows as wide as a 203-dpi page gets (it is cut to the printhead
// after), and no more rows than a label can have. A header may declare anything.
constexpr unsigned kMaxPageWidth = 4096;
constexpr unsigned kMaxPageRows = 65535;

bool start_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned) {
    auto* raster = static_cast<RasterJob*>(papplJobGetData(job));
    const auto& header = options->header;
    raster->width = raster->height = 0;
    if (header.cupsWidth > kMaxPageWidth || header.cupsHeight > kMaxPageRows) {
        fail_job(job,
                 "page of " + std::to_string(header.cupsWidth) + " x " +
                     std::to_string(header.cupsHeight) + " dots is larger than any label can print",
                 PAPPL_PREASON_NONE);
        raster->failed = true;
        return false;
    }
    raster->width = static_cast<int>(header.cupsWidth);
    raster->height = static_cast<int>(header.cupsHeight);
    raster->one_bit = header.cupsBitsPerPixel == 1;
    raster->one_is_black = header.cupsColorSpace == CUPS_CSPACE_K;
    raster->fault.clear();
    raster->gray.assign(
        static_cast<std::size_t>(raster->width) * static_cast<std::size_t>(raster->height), 255);
    return true;
}

bool write_line(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned y,
                const unsigned char* line) {
    auto* raster = static_cast<RasterJob*>(papplJobGetData(job));
    if (static_cast<int>(y) >= raster->height) {
        raster->fault = "line " + std::to_string(y) + " is below the page's " +
                        std::to_string(raster->height) + " lines";
        return false;
    }
    std::uint8_t* out = raster->gray.data() + static_cast<std::size_t>(y) * raster->width;
    if (raster->one_bit) {
        expand_one_bit(line, static_cast<std::size_t>(raster->width), raster->one_is_black, out);
    } else {
        std::memcpy(out, line, static_cast<std::size_t>(raster->width));
    }
    return true;
}

// print-darkness is relative to printer-darkness-configured; both in percent, onto the model's
// densities 1 to max.
int density_of(const pappl_pr_options_t* options, int max_density) {
    const int darkness = std::clamp(options->darkness_configured + options->print_darkness, 0, 100);
    return 1 + (darkness * (max_density - 1) + 50) / 100;
}

// orientation-requested as the clockwise turn of an image file: landscape is the image turned a
// quarter anticlockwise, as IPP defines it.
int turn_of(ipp_orient_t orientation) {
    switch (orientation) {
        case IPP_ORIENT_LANDSCAPE:
            return 270;
        case IPP_ORIENT_REVERSE_LANDSCAPE:
            return 90;
        case IPP_ORIENT_REVERSE_PORTRAIT:
            return 180;
        default:
            return 0;
    }
}

// A page wider than the printhead is cut to it, centred.
Image fitted(const Image& page, const Model& model) {
    if (page.width() <= model.printhead_width) return page;
    return page.cropped((page.width() - model.printhead_width) / 2, 0, model.printhead_width,
                        page.height());
}

pappl_preason_t reason_of(const std::exception& e) {
    if (dynamic_cast<const PrintStopped*>(&e) || dynamic_cast<const ImageError*>(&e)) {
        return PAPPL_PREASON_NONE;
    }
    if (dynamic_cast<const CommunicationError*>(&e) || dynamic_cast<const std::system_error*>(&e)) {
        return PAPPL_PREASON_OFFLINE;
    }
    return PAPPL_PREASON_OTHER;
}

// After these the link cannot be trusted: the port is gone, the stream holds bad bytes, or
// replies to a stopped job's requests may still come. The next job opens the port anew.
bool spoils_link(const std::exception& e) {
    return dynamic_cast<const PrintStopped*>(&e) || dynamic_cast<const CommunicationError*>(&e) ||
           dynamic_cast<const std::system_error*>(&e);
}

// Prints one page through the library. A job cancelled over IPP stops the print between rows,
// or while the printer keeps saying it is not done. A failure ends the job with its message.
bool print_page(pappl_job_t* job, pappl_device_t* device, const pappl_pr_options_t* options,
                const Image& page) {
    try {
        const Model& model = model_of(job);
        std::stop_source stop;
        std::jthread watch([job, &stop](std::stop_token done) {
            while (!done.stop_requested()) {
                if (papplJobIsCanceled(job)) {
                    stop.request_stop();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        PrinterClient printer(std::make_unique<BorrowedLink>(link_of(device), stop.get_token()));
        // Bi-level prints crisp edges; monochrome leaves the library to dither.
        const Image fit = fitted(page, model);
        printer.print_image(
            options->print_color_mode == PAPPL_COLOR_MODE_BI_LEVEL ? fit.thresholded() : fit,
            density_of(options, model.max_density), stop.get_token());
        papplPrinterSetReasons(papplJobGetPrinter(job), PAPPL_PREASON_NONE,
                               PAPPL_PREASON_OFFLINE | PAPPL_PREASON_OTHER);
        return true;
    } catch (const std::exception& e) {
        if (spoils_link(e)) drop_link(device);
        fail_job(job, e.what(), reason_of(e));
        return false;
    }
}

bool end_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned) {
    auto* raster = static_cast<RasterJob*>(papplJobGetData(job));
    if (!raster->fault.empty()) {
        fail_job(job, raster->fault, PAPPL_PREASON_NONE);
    } else {
        Image page = Image::from_pixels(raster->width, raster->height, 1, raster->gray);
        if (print_page(job, device, options, page)) {
            // The other copies are printed at the end of the job, each a copy of every page.
            if (options->copies > 1) raster->printed.push_back(std::move(page));
            ++raster->pages_printed;
            return true;
        }
    }
    raster->failed = true;
    return false;
}

// The label roll as a supply, from its RFID tag: read after every job that printed, while the
// link is still open, so that no IPP request ever waits on the printer. The read is one
// exchange, milliseconds on a link that hands replies over as they arrive.
void refresh_supplies(pappl_job_t* job, pappl_device_t* device) {
    pappl_supply_t roll{};
    roll.color = PAPPL_SUPPLY_COLOR_NO_COLOR;
    roll.is_consumed = true;
    roll.type = PAPPL_SUPPLY_TYPE_OTHER;
    roll.level = -1;
    std::snprintf(roll.description, sizeof roll.description, "Labels");
    try {
        PrinterClient printer(std::make_unique<BorrowedLink>(link_of(device)));
        if (auto tag = printer.get_rfid()) {
            if (tag->total_len > 0 && tag->used_len <= tag->total_len) {
                roll.level = (tag->total_len - tag->used_len) * 100 / tag->total_len;
            }
            std::snprintf(roll.description, sizeof roll.description, "Labels %s",
                          tag->barcode.c_str());
        }
    } catch (const std::exception& e) {
        if (spoils_link(e)) drop_link(device);
        papplLogJob(job, PAPPL_LOGLEVEL_WARN, "could not read the label roll: %s", e.what());
        return;
    }
    papplPrinterSetSupplies(papplJobGetPrinter(job), 1, &roll);
}

// Keeps the queue first in, first out. PAPPL 1.3 starts the newest pending job when a printer
// becomes free, so a job about to end leaves the oldest waiting job pending and holds the others
// until their turn. Jobs on one printer end one at a time; no printer lock is held here.
void keep_queue_order(pappl_job_t* ending) {
    pappl_printer_t* printer = papplJobGetPrinter(ending);
    PrinterState& state = state_of(ending);
    struct Waiting {
        pappl_job_t* ending;
        const std::set<int>* held;
        std::vector<int> ids;
    } waiting{ending, &state.held, {}};
    papplPrinterIterateActiveJobs(
        printer,
        [](pappl_job_t* job, void* data) {
            auto& w = *static_cast<Waiting*>(data);
            const ipp_jstate_t jstate = papplJobGetState(job);
            if (job != w.ending &&
                (jstate == IPP_JSTATE_PENDING ||
                 (jstate == IPP_JSTATE_HELD && w.held->contains(papplJobGetID(job))))) {
                w.ids.push_back(papplJobGetID(job));
            }
        },
        &waiting, 1, std::max(papplPrinterGetNumberOfActiveJobs(printer), 1));
    std::erase_if(state.held, [&](int id) {
        return std::find(waiting.ids.begin(), waiting.ids.end(), id) == waiting.ids.end();
    });
    std::sort(waiting.ids.begin(), waiting.ids.end());
    for (std::size_t i = 0; i < waiting.ids.size(); ++i) {
        pappl_job_t* job = papplPrinterFindJob(printer, waiting.ids[i]);
        if (!job) continue;
        const bool ours = state.held.contains(waiting.ids[i]);
        if (i == 0 && ours) {
            papplJobRelease(job, nullptr);
            state.held.erase(waiting.ids[i]);
        } else if (i > 0 && !ours && papplJobHold(job, nullptr, "indefinite", 0)) {
            state.held.insert(waiting.ids[i]);
        }
    }
}

// Calls keep_queue_order however a job's processing ends.
class QueueOrder {
  public:
    explicit QueueOrder(pappl_job_t* job) : _job(job) {}
    ~QueueOrder() { keep_queue_order(_job); }
    QueueOrder(const QueueOrder&) = delete;
    QueueOrder& operator=(const QueueOrder&) = delete;

  private:
    pappl_job_t* _job;
};

bool end_job(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
    const QueueOrder order(job);
    std::unique_ptr<RasterJob> raster(static_cast<RasterJob*>(papplJobGetData(job)));
    papplJobSetData(job, nullptr);
    if (raster->failed) return false;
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

bool print_image_file(pappl_job_t* job, pappl_device_t* device, void*) {
    const QueueOrder order(job);
    pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 1, false);
    bool printed = false;
    try {
        // One pixel a dot, as the command prints; the library's loaders and limits apply.
        const Image image =
            Image::load(papplJobGetFilename(job)).rotated(turn_of(options->orientation_requested));
        const int copies = std::max(options->copies, 1);
        papplJobSetImpressions(job, copies);
        printed = true;
        for (int copy = 0; copy < copies && printed; ++copy) {
            printed = print_page(job, device, options, image);
            if (printed) papplJobSetImpressionsCompleted(job, 1);
        }
    } catch (const ImageError& e) {
        // The message names the spooled copy; the user knows the document by its job's name.
        const std::string spooled = papplJobGetFilename(job) + std::string(": ");
        std::string message = e.what();
        if (message.starts_with(spooled)) {
            message.replace(0, spooled.size(), papplJobGetName(job) + std::string(": "));
        }
        fail_job(job, message, PAPPL_PREASON_NONE);
    } catch (const std::exception& e) {
        fail_job(job, e.what(), reason_of(e));
    }
    papplJobDeletePrintOptions(options);
    if (printed) refresh_supplies(job, device);
    return printed;
}

DriverList::DriverList() {
    for (const auto& m : models()) {
        _names.push_back(kPrefix + std::string(m.name));
        _descriptions.push_back("Niimbot " + std::string(m.shown));
    }
    for (std::size_t i = 0; i < _names.size(); ++i) {
        _drivers.push_back({_names[i].c_str(), _descriptions[i].c_str(), nullptr, nullptr});
    }
}

bool driver_callback(pappl_system_t*, const char* driver_name, const char*, const char*,
                     pappl_pr_driver_data_t* d, ipp_t** driver_attrs, void*) {
    if (std::strncmp(driver_name, kPrefix, std::strlen(kPrefix)) != 0) return false;
    const std::optional<Model> model = find_model(driver_name + std::strlen(kPrefix));
    if (!model) return false;

    d->extension = new PrinterState{*model, {}};
    d->delete_cb = [](pappl_printer_t*, pappl_pr_driver_data_t* data) {
        delete static_cast<PrinterState*>(data->extension);
        data->extension = nullptr;
    };
    d->rstartjob_cb = start_job;
    d->rstartpage_cb = start_page;
    d->rwriteline_cb = write_line;
    d->rendpage_cb = end_page;
    d->rendjob_cb = end_job;
    // The printer's own format; PAPPL needs one even for a driver that takes raster alone.
    d->format = kPrinterFormat;
    std::snprintf(d->make_and_model, sizeof d->make_and_model, "Niimbot %s",
                  std::string(model->shown).c_str());
    d->ppm = 10;
    d->has_supplies = true;
    d->kind = PAPPL_KIND_LABEL;
    d->num_resolution = 1;
    d->x_resolution[0] = d->y_resolution[0] = kDpi;
    d->x_default = d->y_default = kDpi;
    d->raster_types = PAPPL_PWG_RASTER_TYPE_BLACK_1 | PAPPL_PWG_RASTER_TYPE_SGRAY_8;
    d->color_supported = PAPPL_COLOR_MODE_BI_LEVEL | PAPPL_COLOR_MODE_MONOCHROME;
    d->color_default = PAPPL_COLOR_MODE_BI_LEVEL;
    // Labels print edge to edge, but CUPS 2.4 names zero-margin sizes "40x30mm.Borderless" while
    // naming its default "40x30mm", a size it then does not find, and falls back to Letter: a
    // margin of 0.01 mm keeps the names plain and the page whole.
    d->borderless = false;
    d->left_right = d->bottom_top = kMargin;

    const bool wide = model->printhead_width > 96;
    const std::span<const char* const> media = wide ? std::span<const char* const>(kWideMedia)
                                                    : std::span<const char* const>(kNarrowMedia);
    d->num_media = static_cast<int>(media.size());
    for (std::size_t i = 0; i < media.size(); ++i) d->media[i] = media[i];
    d->num_source = 1;
    d->source[0] = "main-roll";
    d->num_type = 1;
    d->type[0] = "labels";
    if (pwg_media_t* size = pwgMediaForPWG(media[0])) {
        d->media_default.size_width = size->width;
        d->media_default.size_length = size->length;
    }
    d->media_default.left_margin = d->media_default.right_margin = kMargin;
    d->media_default.bottom_margin = d->media_default.top_margin = kMargin;
    std::snprintf(d->media_default.size_name, sizeof d->media_default.size_name, "%s", media[0]);
    std::snprintf(d->media_default.source, sizeof d->media_default.source, "main-roll");
    std::snprintf(d->media_default.type, sizeof d->media_default.type, "labels");
    d->media_ready[0] = d->media_default;

    d->darkness_supported = model->max_density;
    d->darkness_configured = 100 * (3 - 1) / std::max(model->max_density - 1, 1);
    d->darkness_default = 0;
    d->orient_default = IPP_ORIENT_PORTRAIT;

    // What IPP Everywhere asks every printer to state, and true of these: one side, no
    // rendering intents to choose from, no preferred attributes.
    *driver_attrs = ippNew();
    ippAddBoolean(*driver_attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", false);
    ippAddString(*driver_attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD),
                 "print-rendering-intent-default", nullptr, "auto");
    ippAddString(*driver_attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD),
                 "print-rendering-intent-supported", nullptr, "auto");
    ippAddString(*driver_attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD),
                 "pwg-raster-document-sheet-back", nullptr, "normal");
    return true;
}

}  // namespace inkless::app
