// Moving a printer to another device on a running server: "modify -d NAME -v DEVICE-URI", when
// a printer's port or address has changed.
//
// PAPPL 1.3.1 fault worked around here: its modify sub-command leaves -v out and reports
// success, and no call of PAPPL's changes a printer's device. The application provides
// _papplMainloopModifyPrinter, the sub-command's client side, which PAPPL calls through the
// dynamic linker: with -v it deletes the printer and creates it again under the same name and
// driver on the new device, then sets again every setting the old one had that can be set
// (its defaults, media, location, ...). Its jobs' history
// goes with the old printer, so a printer with jobs waiting or printing is left as it is. A
// modify without -v is PAPPL's own.
#pragma once
