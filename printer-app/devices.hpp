// The device schemes: inkless-serial:///dev/ttyACM0 and inkless-bluetooth://0123456789AB, each
// opened through the library's own links.
#pragma once

#include <pappl/pappl.h>

#include <memory>
#include <stop_token>

#include "inkless/inkless.hpp"

namespace inkless::app {

// The link of a device of these schemes, opened at its first use; raises the library's error
// when it cannot be opened. A serial link hands over each reply as soon as it has arrived,
// unless the device URI ends in "?read=wait": then every read waits its full 0.5 s, the pace
// the command keeps, for a printer that needs it.
BaseTransport& link_of(pappl_device_t* device);

// The device's link lent to one PrinterClient; the device keeps it. A stop asked for through
// `stop` ends the next read with PrintStopped: a request that waits out its retry window (a
// printer that answers slowly or not at all) does not hold a cancelled job for seconds.
std::unique_ptr<BaseTransport> borrow_link(pappl_device_t* device, std::stop_token stop = {});

// Closes the device's link after a fault (hang-up, bad frames, no reply, a print stopped
// half-way); its next use opens the port anew.
void drop_link(pappl_device_t* device);

// Registers both schemes with PAPPL; once, before the main loop.
void add_device_schemes();

}  // namespace inkless::app
