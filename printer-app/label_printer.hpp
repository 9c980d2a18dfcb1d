// What the label resources keep: a record of each printer with a label page, and the server's
// run-long state of them all (the spool, the renderings under way, the templates).
#pragma once

#include <pappl/pappl.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "inkless/inkless.hpp"
#include "printer-app/label_templates.hpp"

namespace inkless::app {

struct LabelPages;

// What a label request knows of its printer, copied when the printer's page is added: a
// printer may be deleted while one of its labels is made, and PAPPL frees it then, so the
// request renders from this alone and looks the printer up again by id for what only the
// printer holds (its default media, whether it accepts jobs, the job itself).
struct LabelPrinter {
    LabelPages* pages;
    pappl_system_t* system;
    int id;
    Model model;
    std::string name;   // as PAPPL names it, for messages
    std::string path;   // the printer's resource path ("/label")
    std::string spool;  // where its labels wait for their jobs
};

// What the label pages keep for the server's run: the spool directory, the record of every
// printer that had a page (by id; a few hundred bytes each, never freed while the server runs,
// because PAPPL may still hand a request one after its printer went), the renderings under
// way and the printers' templates.
struct LabelPages {
    std::string spool;
    std::unique_ptr<TemplateStore> templates = std::make_unique<TemplateStore>("");
    std::mutex mutex;  // over `printers`
    std::map<int, std::unique_ptr<const LabelPrinter>> printers;
    std::atomic<int> renderings{0};
    // Labels are made one at a time: Pango, cairo and FreeType share their fonts between threads
    // without guarding them all (a server previewing many fonts at once crashed in FreeType).
    std::mutex making;
};

}  // namespace inkless::app
