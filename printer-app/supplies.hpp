// The label roll as the printer's supply.
#pragma once

#include <pappl/pappl.h>

namespace inkless::app {

// Reads the roll's RFID tag after a job that printed, while the link is still open and held,
// so that no IPP request ever waits on the printer: its name the roll's barcode, its level the
// labels left. The read is one exchange, milliseconds on a link that hands replies over as they
// arrive. A printer without a tag reports "Labels" of unknown level.
void refresh_supplies(pappl_job_t* job, pappl_device_t* device);

}  // namespace inkless::app
