// inkless-printer-app: every Niimbot printer as an IPP Everywhere printer, on PAPPL's main loop
// ("server", "add", "devices", "drivers", "jobs", "status", "submit", "shutdown", ...).
//
// "server" takes PAPPL's usual -o options (server-port, listen-hostname, server-hostname,
// spool-directory, log-file, log-level, admin-group, auth-service), server-alias=NAME (repeated:
// the other names it is reached by), state-file=FILE, so that a run can be kept inside folders
// the caller names, and printer-fault=end-job|keep-job, what a job does when its printer cannot
// print it. It listens on localhost unless told otherwise.
#include <pappl/pappl.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "inkless/inkless.hpp"
#include "printer-app/access_rule.hpp"
#include "printer-app/devices.hpp"
#include "printer-app/drivers.hpp"
#include "printer-app/faults.hpp"
#include "printer-app/host_names.hpp"
#include "printer-app/images.hpp"
#include "printer-app/label_page.hpp"
#include "printer-app/state_file.hpp"

namespace {

using inkless::app::DriverList;

// The log level named `text` (warn when none is named); absent for a name that is none.
std::optional<pappl_loglevel_t> log_level(const char* text) {
    if (!text) return PAPPL_LOGLEVEL_WARN;
    const std::string level = text;
    if (level == "debug") return PAPPL_LOGLEVEL_DEBUG;
    if (level == "info") return PAPPL_LOGLEVEL_INFO;
    if (level == "warn") return PAPPL_LOGLEVEL_WARN;
    if (level == "error") return PAPPL_LOGLEVEL_ERROR;
    if (level == "fatal") return PAPPL_LOGLEVEL_FATAL;
    return std::nullopt;
}

// Client connections the server serves at once, in all.
constexpr int kMaxClients = 100;

// Connections from one client address on another machine at once.
constexpr int kMaxAddressClients = 32;

// Seconds a request's head, and an IPP request's attributes, may take to come in.
constexpr int kRequestTimeout = 30;

// Seconds a client streaming its raster pages may send nothing before its page is given up.
constexpr int kStreamStallTimeout = 10;

// The largest document a job spools, in bytes after decompression, and the most the spool's
// documents take together (held jobs keep theirs, across restarts too).
constexpr std::size_t kMaxDocument = 64 * 1024 * 1024;
constexpr std::size_t kMaxSpool = 256 * 1024 * 1024;

// Jobs made by Create-Job that wait for their documents on a printer: from one client address,
// and in all.
constexpr int kMaxWaitingJobs = 10;
constexpr int kMaxPrinterWaitingJobs = 50;

// What the server keeps for its whole run.
struct App {
    DriverList drivers;
    std::string state_file;
    inkless::app::LabelPages label_pages;
    // server-hostname and server-alias: the names besides the machine's own that a request's
    // Host: header may give (a DNS alias, a reverse proxy's name).
    std::vector<std::string> host_names;
};

// Listens on every address `name` stands for (a host name, "*", an address, or a local socket's
// path); false, said on stderr, when a listener cannot be made: a server that cannot be reached
// must not run as if it could. The log says which address failed and why.
bool listen_on(pappl_system_t* system, const char* name) {
    if (papplSystemAddListeners(system, name)) return true;
    if (*name == '/')
        std::fprintf(stderr, "inkless-printer-app: cannot listen on %s: %s\n", name,
                     cupsLastErrorString());
    else
        std::fprintf(stderr, "inkless-printer-app: cannot listen on %s port %d: %s\n", name,
                     papplSystemGetHostPort(system), cupsLastErrorString());
    return false;
}

pappl_system_t* make_system(int num_options, cups_option_t* options, void* data) {
    auto* app = static_cast<App*>(data);
    DriverList* drivers = &app->drivers;
    auto option = [&](const char* name) { return cupsGetOption(name, num_options, options); };
    const std::optional<pappl_loglevel_t> level = log_level(option("log-level"));
    if (!level) {
        std::fprintf(stderr,
                     "inkless-printer-app: unknown log-level \"%s\" (debug, info, warn, error or "
                     "fatal)\n",
                     option("log-level"));
        return nullptr;
    }
    const char* fault = option("printer-fault");
    const std::optional<inkless::app::FaultPolicy> policy =
        inkless::app::fault_policy_named(fault ? fault : "end-job");
    if (!policy) {
        std::fprintf(stderr,
                     "inkless-printer-app: unknown printer-fault \"%s\" (end-job or keep-job)\n",
                     fault);
        return nullptr;
    }
    inkless::app::set_fault_policy(*policy);
    const char* port = option("server-port");
    const char* listen = option("listen-hostname");
    if (!listen) listen = "localhost";
    // On localhost alone, TLS protects nothing and would make PAPPL write a certificate (under
    // /etc when run as root); on the network it carries remote administration.
    const bool local = std::strcmp(listen, "localhost") == 0;
    // The label pages keep their labels where PAPPL keeps documents: named here, so that both
    // know it (PAPPL's own default, a folder of this process's).
    app->label_pages.spool = option("spool-directory") ? option("spool-directory")
                                                       : std::string(papplGetTempDir()) + "/pappl" +
                                                             std::to_string(getpid()) + ".d";
    // With an auth service the web page's security page names the admin and print groups.
    const char* auth_service = option("auth-service");
    pappl_system_t* system = papplSystemCreate(
        static_cast<pappl_soptions_t>(
            PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE | PAPPL_SOPTIONS_WEB_LOG |
            (auth_service ? PAPPL_SOPTIONS_WEB_SECURITY : PAPPL_SOPTIONS_NONE) |
            (local ? PAPPL_SOPTIONS_NO_TLS : PAPPL_SOPTIONS_NONE)),
        "inkless", port ? std::atoi(port) : 0, "_print,_universal", app->label_pages.spool.c_str(),
        option("log-file") ? option("log-file") : "-", *level, auth_service, false);
    if (!system) return nullptr;
    inkless::app::add_device_schemes();
    // Image files go through the library's own loading (before PAPPL's own image path).
    for (const char* type : inkless::app::kImageTypes) {
        papplSystemAddMIMEFilter(system, type, inkless::app::kPrinterFormat,
                                 inkless::app::print_image_file, nullptr);
    }
    if (const char* group = option("admin-group")) papplSystemSetAdminGroup(system, group);
    inkless::app::add_host_names(system, app->host_names);
    // PAPPL's own bound follows the open-file limit (up to 32768 connections, a thread each);
    // a few label printers need far fewer, and past the bounds (in all, and from one address)
    // a client elsewhere is refused at once (one on this machine is always served).
    papplSystemSetMaxClients(system, kMaxClients);
    papplSystemSetMaxAddressClients(system, kMaxAddressClients);
    // libcups' read timeout counts from the last byte: a request trickled in would hold its
    // thread for as long as its client likes.
    papplSystemSetRequestTimeout(system, kRequestTimeout);
    // A raster stream is printed as it comes, the printer held meanwhile: a client that hangs
    // half-way through a page would hold it for as long as its connection stays open.
    papplSystemSetStreamStallTimeout(system, kStreamStallTimeout);
    // PAPPL spools a document of any size; a label's is a few hundred kilobytes, and a small
    // compressed upload from elsewhere must not inflate until the disk is full.
    papplSystemSetMaxDocumentSize(system, kMaxDocument);
    papplSystemSetMaxSpoolSize(system, kMaxSpool);
    // PAPPL keeps every job a client makes without a document, across restarts too; a client
    // elsewhere must not fill the server with jobs that never print.
    papplSystemSetMaxWaitingJobs(system, kMaxWaitingJobs);
    papplSystemSetMaxPrinterWaitingJobs(system, kMaxPrinterWaitingJobs);
    if (!listen_on(system, listen)) {
        papplSystemDelete(system);
        return nullptr;
    }
    // Every printer, added or restored, gets its label page.
    papplSystemSetPrinterDrivers(system, drivers->size(), drivers->data(), nullptr,
                                 inkless::app::add_label_pages, inkless::app::driver_callback,
                                 &app->label_pages);
    inkless::app::set_access_rule(system);
    // The web interface needs a footer.
    papplSystemSetFooterHTML(system, "inkless printer application");
    app->state_file =
        option("state-file") ? option("state-file") : inkless::app::default_state_file();
    app->label_pages.templates = std::make_unique<inkless::app::TemplateStore>(
        inkless::app::templates_folder_of(app->state_file));
    papplSystemSetEventCallback(system, inkless::app::label_pages_event, &app->label_pages);
    if (!app->state_file.empty()) inkless::app::keep_state_in(system, app->state_file);
    inkless::app::clean_spool(system, app->label_pages.spool);
    return system;
}

void usage(void*) {
    std::puts(
        "Usage: inkless-printer-app SUB-COMMAND [OPTIONS] [FILENAME]\n"
        "       inkless-printer-app [OPTIONS] [FILENAME]\n"
        "Niimbot label printers (b1, b18, b21, d11, d110) as IPP Everywhere printers.\n"
        "\n"
        "Sub-commands:\n"
        "  add PRINTER      Add a printer (-m DRIVER -v DEVICE-URI).\n"
        "  cancel           Cancel one or more jobs.\n"
        "  default          Set the default printer.\n"
        "  delete           Delete a printer.\n"
        "  devices          List devices.\n"
        "  drivers          List drivers (niimbot_b1 ... niimbot_d110).\n"
        "  jobs             List jobs.\n"
        "  modify           Modify a printer.\n"
        "  options          List printer options.\n"
        "  pause            Pause printing for a printer.\n"
        "  printers         List printers.\n"
        "  resume           Resume printing for a printer.\n"
        "  server           Run a server.\n"
        "  shutdown         Shutdown a running server.\n"
        "  status           Show server/printer/job status.\n"
        "  submit           Submit a file for printing.\n"
        "\n"
        "Options:\n"
        "  -a               Cancel all jobs (cancel).\n"
        "  -d PRINTER       Specify printer.\n"
        "  -j JOB-ID        Specify job ID (cancel).\n"
        "  -m DRIVER-NAME   Specify driver (add/modify).\n"
        "  -n COPIES        Specify number of copies (submit).\n"
        "  -o NAME=VALUE    Specify option (add,modify,server,submit).\n"
        "  -u URI           Specify ipp: or ipps: printer/server.\n"
        "  -v DEVICE-URI    Specify the printer's device (add/modify):\n"
        "                     inkless-serial:///dev/ttyACM0            a USB serial port\n"
        "                     inkless-serial:///dev/ttyACM0?read=wait  the same, read at the\n"
        "                                                              command's slower pace\n"
        "                     inkless-bluetooth://0123456789AB         a paired Bluetooth printer\n"
        "\n"
        "Server options (-o): server-port=PORT, listen-hostname=NAME, server-hostname=NAME,\n"
        "  server-alias=NAME (repeatable; names a request's Host: may give besides the\n"
        "  machine's own: DNS aliases, a reverse proxy's name), spool-directory=DIR,\n"
        "  state-file=FILE, log-file=FILE, log-level=debug|info|warn|error|fatal,\n"
        "  admin-group=GROUP, auth-service=SERVICE,\n"
        "  printer-fault=end-job|keep-job (a job its printer cannot print: aborted, or kept\n"
        "  until the printer prints again while new jobs are refused).\n"
        "See inkless-printer-app(1).");
}

// The ports a printer can be on, one a line: PAPPL's own devices sub-command knows none of this
// application's schemes, and without an Avahi daemon PAPPL 1.3.1 aborts in it.
int list_devices() {
    try {
        auto ports = inkless::app::printer_ports();
        const auto paired = inkless::app::bluetooth_printers();
        ports.insert(ports.end(), paired.begin(), paired.end());
        for (const auto& port : ports)
            std::printf("%s\n    %s\n", port.uri.c_str(), port.info.c_str());
        if (ports.empty()) {
            std::fprintf(stderr,
                         "inkless-printer-app: no printer port found (USB serial ports, RFCOMM "
                         "bindings, paired Bluetooth printers); a Bluetooth printer not listed is "
                         "inkless-bluetooth://ADDRESS.\n");
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "inkless-printer-app: %s\n", e.what());
        return 1;
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 2 && std::strcmp(argv[1], "devices") == 0) return list_devices();
    App app;
    app.host_names = inkless::app::host_names_of(argc, argv);
    return papplMainloop(argc, argv, INKLESS_VERSION_STRING, "inkless printer application",
                         app.drivers.size(), app.drivers.data(), nullptr,
                         inkless::app::driver_callback, nullptr, nullptr, make_system, usage, &app);
}
