// The "New label" page of each printer and its endpoint for programs: a label of text, codes
// and a picture, or one a row of a CSV file, made through the library, previewed dot for dot
// ("/PRINTER/label.png"; for the page's script "/PRINTER/label.json", upright with how it prints
// and the count of labels) and printed as a job a label of the printer's queue
// ("/PRINTER/label"); a printer's saved templates filled there too. Printing a label is
// printing: whoever may print on the printer may do it, from this machine or another.
#pragma once

#include <pappl/pappl.h>

#include <string>

#include "printer-app/label_printer.hpp"

namespace inkless::app {

// PAPPL's printer creation callback (`data` a LabelPages): adds the printer's page, its preview,
// its templates ("/PRINTER/label/templates", each "/PRINTER/label/templates/NAME") and the links
// to the page.
void add_label_pages(pappl_printer_t* printer, void* data);

// PAPPL's event callback (`data` a LabelPages): a deleted printer's templates go with it.
void label_pages_event(pappl_system_t* system, pappl_printer_t* printer, pappl_job_t* job,
                       pappl_event_t event, void* data);

// The name of a label document these pages write into the spool ("label-XXXXXX.png").
bool is_label_document(const std::string& file_name);

}  // namespace inkless::app
