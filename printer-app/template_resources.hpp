// A printer's label templates as resources: "/PRINTER/label/templates" lists them, and each
// "/PRINTER/label/templates/NAME" is read with GET, stored with PUT and removed with DELETE. Reads
// are as the label page's; changes from this machine or after an administrator's login.
#pragma once

#include <pappl/pappl.h>

#include <string>

#include "inkless/inkless.hpp"
#include "printer-app/label_printer.hpp"

namespace inkless::app {

// Adds the printer's template resources, answered from `record` (which outlives the server's
// run).
void add_template_resources(pappl_printer_t* printer, const LabelPrinter& record);

// The printer's template `name` as the library reads it, or a RequestError (404).
LabelTemplate stored_template(const LabelPrinter& printer, const std::string& name);

}  // namespace inkless::app
