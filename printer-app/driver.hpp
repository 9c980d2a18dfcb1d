// The drivers: one per printer model, from the library's model table.
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <vector>

namespace inkless::app {

// The driver list PAPPL offers ("niimbot_b21", "Niimbot B21", ...); the texts live as long as
// the object.
class DriverList {
  public:
    DriverList();
    int size() const { return static_cast<int>(_drivers.size()); }
    pappl_pr_driver_t* data() { return _drivers.data(); }

  private:
    std::vector<std::string> _names, _descriptions;
    std::vector<pappl_pr_driver_t> _drivers;
};

// Fills in a printer's driver data for the driver called `driver_name`.
bool driver_callback(pappl_system_t* system, const char* driver_name, const char* device_uri,
                     const char* device_id, pappl_pr_driver_data_t* driver_data,
                     ipp_t** driver_attrs, void* data);

// The printer's own format, which image files are turned into by print_image_file.
inline constexpr const char* kPrinterFormat = "application/vnd.niimbot-raster";

// Image files the library reads, printed pixel for pixel, each copy a label: the filter from
// every image type to kPrinterFormat.
bool print_image_file(pappl_job_t* job, pappl_device_t* device, void* data);

}  // namespace inkless::app
