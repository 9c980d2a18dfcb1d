// The "New label" page of each printer and its endpoint for programs: a label of text, codes
// and a picture, made through the library, previewed dot for dot ("/PRINTER/label.png") and
// printed as a job of the printer's queue ("/PRINTER/label"). Printing a label is printing:
// whoever may print on the printer may do it, from this machine or another.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace inkless::app {

// Where the labels of these pages wait for their jobs: the server's spool directory. Lives as
// long as the system.
struct LabelPages {
    std::string spool;
};

// PAPPL's printer creation callback (`data` a LabelPages): adds the printer's page, its preview
// and the links to them.
void add_label_pages(pappl_printer_t* printer, void* data);

// The name of a label document these pages write into the spool ("label-XXXXXX.png").
bool is_label_document(const std::string& file_name);

}  // namespace inkless::app
