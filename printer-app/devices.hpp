// The device schemes: inkless-serial:///dev/ttyACM0 and inkless-bluetooth://0123456789AB, each
// opened through the library's own links.
#pragma once

#include <pappl/pappl.h>

#include "inkless/inkless.hpp"

namespace inkless::app {

// The link of a device of these schemes, opened at its first use; raises the library's error
// when it cannot be opened.
BaseTransport& link_of(pappl_device_t* device);

// Registers both schemes with PAPPL; once, before the main loop.
void add_device_schemes();

}  // namespace inkless::app
