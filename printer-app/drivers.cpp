#include "printer-app/drivers.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "printer-app/faults.hpp"
#include "printer-app/images.hpp"
#include "printer-app/job_options.hpp"
#include "printer-app/media.hpp"
#include "printer-app/new_printers.hpp"
#include "printer-app/printer_state.hpp"
#include "printer-app/raster.hpp"
#include "printer-app/test_label.hpp"

namespace inkless::app {

namespace {

constexpr std::string_view kPrefix = "niimbot_";
constexpr std::string_view kMake = "Niimbot ";

}  // namespace

std::optional<Model> model_of_driver(std::string_view driver_name) {
    if (!driver_name.starts_with(kPrefix)) return std::nullopt;
    return find_model(driver_name.substr(kPrefix.size()));
}

DriverList::DriverList() {
    for (const auto& m : models()) {
        _names.push_back(std::string(kPrefix) + std::string(m.name));
        _descriptions.push_back(std::string(kMake) + std::string(m.shown));
    }
    for (std::size_t i = 0; i < _names.size(); ++i) {
        _drivers.push_back({_names[i].c_str(), _descriptions[i].c_str(), nullptr, nullptr});
    }
}

bool driver_callback(pappl_system_t* system, const char* driver_name, const char* device_uri,
                     const char*, pappl_pr_driver_data_t* d, ipp_t** driver_attrs, void*) {
    const std::optional<Model> model = model_of_driver(driver_name);
    if (!model) {
        errno = EIO;  // PAPPL's "cannot be used with this printer"
        return false;
    }
    // Printers read back from the state file, before the server runs, may be unplugged for now;
    // a printer added later must be on a port that is there.
    if (const auto fault =
            device_fault(device_uri ? device_uri : "", papplSystemIsRunning(system))) {
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "Printer device refused: %s.",
                 fault->message.c_str());
        errno = fault->error;
        return false;
    }

    d->extension = new PrinterState(*model);
    d->delete_cb = [](pappl_printer_t*, pappl_pr_driver_data_t* data) {
        delete static_cast<PrinterState*>(data->extension);
        data->extension = nullptr;
    };
    use_raster_callbacks(*d);
    // The printer's own format; PAPPL needs one even for a driver that takes raster alone.
    d->format = kPrinterFormat;
    std::snprintf(d->make_and_model, sizeof d->make_and_model, "%s%s", kMake.data(),
                  std::string(model->shown).c_str());
    d->ppm = 10;
    d->has_supplies = true;
    d->kind = PAPPL_KIND_LABEL;
    d->testpage_cb = test_label_file;
    d->num_resolution = 1;
    d->x_resolution[0] = d->y_resolution[0] = model->dpi;
    d->x_default = d->y_default = model->dpi;
    d->raster_types = PAPPL_PWG_RASTER_TYPE_BLACK_1 | PAPPL_PWG_RASTER_TYPE_SGRAY_8;
    // auto-monochrome is what CUPS's IPP Everywhere queues send for grayscale, given the choice.
    d->color_supported = PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_AUTO_MONOCHROME |
                         PAPPL_COLOR_MODE_BI_LEVEL | PAPPL_COLOR_MODE_MONOCHROME;
    d->color_default = PAPPL_COLOR_MODE_BI_LEVEL;
    // Labels print edge to edge, but CUPS 2.4 names zero-margin sizes "40x30mm.Borderless" while
    // naming its default "40x30mm", a size it then does not find, and falls back to Letter: a
    // margin of 0.01 mm keeps the names plain and the page whole.
    d->borderless = false;
    d->left_right = d->bottom_top = kMargin;

    // PAPPL keeps the names' pointers: the printer's state holds the names.
    std::vector<std::string>& media = static_cast<PrinterState*>(d->extension)->media;
    media = media_of(*model);
    d->num_media = static_cast<int>(media.size());
    for (std::size_t i = 0; i < media.size(); ++i) d->media[i] = media[i].c_str();
    d->num_source = 1;
    d->source[0] = "main-roll";
    d->num_type = 1;
    d->type[0] = "labels";
    if (pwg_media_t* size = pwgMediaForPWG(media[0].c_str())) {
        d->media_default.size_width = size->width;
        d->media_default.size_length = size->length;
    }
    d->media_default.left_margin = d->media_default.right_margin = kMargin;
    d->media_default.bottom_margin = d->media_default.top_margin = kMargin;
    std::snprintf(d->media_default.size_name, sizeof d->media_default.size_name, "%s",
                  media[0].c_str());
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
