// The drivers: one per printer model, from the library's model table.
#pragma once

#include <pappl/pappl.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "inkless/inkless.hpp"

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

// The model of the driver called `driver_name` ("niimbot_d110"); none for another name.
std::optional<Model> model_of_driver(std::string_view driver_name);

// Fills in a printer's driver data for the driver called `driver_name`; refuses (false, with
// errno saying why) a driver of another application or a device no printer may be on.
bool driver_callback(pappl_system_t* system, const char* driver_name, const char* device_uri,
                     const char* device_id, pappl_pr_driver_data_t* driver_data,
                     ipp_t** driver_attrs, void* data);

}  // namespace inkless::app
