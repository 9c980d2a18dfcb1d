// The web page that adds a printer on Bluetooth by its address ("/addbluetooth", linked beside
// "Add Printer"): PAPPL's own Add Printer page offers the ports the device list finds, and a
// printer that is paired but not listed is added here by typing its address.
#pragma once

#include <pappl/pappl.h>

#include "printer-app/drivers.hpp"

namespace inkless::app {

// Adds the page and its link to `system`; `drivers` (the models it offers) outlives it.
void add_bluetooth_page(pappl_system_t* system, DriverList& drivers);

}  // namespace inkless::app
