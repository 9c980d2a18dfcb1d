/*
 * Serves a web form that adds a Bluetooth printer from a typed name, address and model.
 * add_bluetooth_page registers serve with the driver list as its data; serve shows an empty form
 * unless the request is a POST, when it checks the values and asks PAPPL to create the printer.
 * Success redirects to the new printer's page, while a failure shows the form again with a banner
 * and what was typed.
 */
#include "printer-app/bluetooth_page.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include "printer-app/devices.hpp"

namespace inkless::app {

namespace {

// Shared by the registered resource, the link and the form's action, so the form posts back to
// serve.
constexpr const char* kPath = "/addbluetooth";

// Why papplPrinterCreate refused, as errno says (the driver callback sets it).
std::string refusal(int error) {
    if (error == EEXIST) return "A printer with that name already exists.";
    if (error == EINVAL || error == EIO) {
        return "Printer names must start with a letter or underscore and cannot contain special "
               "characters.";
    }
    return std::string("Unable to add the printer: ") + std::strerror(error) + ".";
}

void show(pappl_client_t* client, DriverList& drivers, const std::string& banner, const char* name,
          const char* address, const char* driver) {
    papplClientRespond(client, HTTP_STATUS_OK, nullptr, "text/html", 0, 0);
    papplClientHTMLHeader(client, "Add Bluetooth Printer", 0);
    papplClientHTMLPuts(client,
                        "<div class=\"content\"><div class=\"row\"><div class=\"col-12\">\n"
                        "<h1 class=\"title\">Add Bluetooth Printer</h1>\n");
    if (!banner.empty()) {
        papplClientHTMLPrintf(client, "<div class=\"banner\">%s</div>\n", banner.c_str());
    }
    papplClientHTMLPuts(client,
                        "<p>Pair the printer first (<code>bluetoothctl</code>, then "
                        "<code>pair ADDRESS</code>); printers on USB are on the Add Printer "
                        "page.</p>\n");
    // This also puts in the hidden session token that papplClientIsValidForm looks for on the
    // POST.
    papplClientHTMLStartForm(client, kPath, false);
    // papplClientHTMLPrintf escapes the text it inserts, so a quote in a typed name does not end
    // the value attribute. The pattern is checked by the browser alone; serve checks the address
    // again.
    papplClientHTMLPrintf(
        client,
        "<table class=\"form\"><tbody>\n"
        "<tr><th><label for=\"printer_name\">Name:</label></th><td><input type=\"text\" "
        "name=\"printer_name\" id=\"printer_name\" placeholder=\"label\" required value=\"%s\">"
        "</td></tr>\n"
        "<tr><th><label for=\"address\">Bluetooth address:</label></th><td><input type=\"text\" "
        "name=\"address\" id=\"address\" placeholder=\"01:23:45:67:89:AB\" required "
        "pattern=\"^([0-9A-Fa-f]{2}:){5}[0-9A-Fa-f]{2}$\" value=\"%s\"></td></tr>\n"
        "<tr><th><label for=\"driver_name\">Model:</label></th><td><select name=\"driver_name\" "
        "id=\"driver_name\">",
        name, address);
    for (int i = 0; i < drivers.size(); ++i) {
        const pappl_pr_driver_t& d = drivers.data()[i];
        papplClientHTMLPrintf(client, "<option value=\"%s\"%s>%s</option>", d.name,
                              std::strcmp(d.name, driver) == 0 ? " selected" : "", d.description);
    }
    papplClientHTMLPuts(client,
                        "</select></td></tr>\n"
                        "<tr><th></th><td><input type=\"submit\" value=\"Add Printer\"></td></tr>\n"
                        "</tbody></table></form>\n"
                        "</div></div></div>\n");
    papplClientHTMLFooter(client);
}

bool serve(pappl_client_t* client, void* data) {
    DriverList& drivers = *static_cast<DriverList*>(data);
    // True tells PAPPL the request has been answered: a failed authorization has already sent its
    // own response.
    if (!papplClientHTMLAuthorize(client)) return true;
    if (papplClientGetMethod(client) != HTTP_STATE_POST) {
        show(client, drivers, "", "", "", "");
        return true;
    }
    cups_option_t* form = nullptr;
    const int num_form = papplClientGetForm(client, &form);
    // A field absent from the form reads as empty, since a std::string cannot be built from null.
    const auto value = [&](const char* key) {
        const char* text = cupsGetOption(key, num_form, form);
        return text ? text : "";
    };
    const std::string name = value("printer_name"), typed = value("address"),
                      driver = value("driver_name");
    std::string banner;
    if (!papplClientIsValidForm(client, num_form, form)) {
        banner = "Invalid form submission.";
    } else if (std::string address = bluetooth_address(typed); address.empty()) {
        banner = "A Bluetooth address is six pairs of hex digits with colons: 01:23:45:67:89:AB.";
    } else {
        // The device URI carries the address without colons: 01:23:45:67:89:AB becomes
        // 0123456789AB after the scheme.
        std::erase(address, ':');
        const std::string uri = std::string(kBluetooth) + "://" + address;
        // Cleared so that refusal explains this attempt and not an error left by an earlier call.
        errno = 0;
        if (pappl_printer_t* printer = papplPrinterCreate(
                papplClientGetSystem(client), 0, name.c_str(), driver.c_str(), "", uri.c_str())) {
            // This branch returns before the cupsFreeOptions at the end, so the form is freed
            // here.
            cupsFreeOptions(num_form, form);
            char path[256];
            papplPrinterGetPath(printer, nullptr, path, sizeof path);
            // Redirecting after the POST keeps a page reload from submitting the form again.
            return papplClientRespondRedirect(client, HTTP_STATUS_FOUND, path);
        }
        banner = refusal(errno);
    }
    // The address goes back as typed, not as bluetooth_address returned it, so the user can
    // correct it.
    show(client, drivers, banner, name.c_str(), typed.c_str(), driver.c_str());
    cupsFreeOptions(num_form, form);
    return true;
}

}  // namespace

void add_bluetooth_page(pappl_system_t* system, DriverList& drivers) {
    papplSystemAddResourceCallback(system, kPath, "text/html", serve, &drivers);
    papplSystemAddLink(
        system, "Add Bluetooth Printer", kPath,
        static_cast<pappl_loptions_t>(PAPPL_LOPTIONS_PRINTER | PAPPL_LOPTIONS_HTTPS_REQUIRED));
}

}  // namespace inkless::app
