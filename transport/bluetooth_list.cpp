// list_bluetooth_printers(): the paired printers BlueZ knows, read from its object tree over the
// system bus (GDBus). Everything BlueZ answers is read as untrusted: a value of the wrong type or
// an address that is none is passed over.
#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "inkless/inkless.hpp"

namespace inkless {

namespace {

constexpr const char* kBluez = "org.bluez";
constexpr const char* kDevice = "org.bluez.Device1";
// A listing that BlueZ does not answer within this gives up rather than hold a web page.
constexpr int kReplyLimitMs = 2000;
// Class of device: the major class in bits 8-12, Imaging's minor bit for a printer.
constexpr std::uint32_t kMajorClassMask = 0x1f00;
constexpr std::uint32_t kMajorImaging = 0x0600;
constexpr std::uint32_t kMinorPrinter = 0x0080;

struct GObjectDeleter {
    void operator()(GDBusConnection* bus) const { g_object_unref(bus); }
    void operator()(GVariant* value) const { g_variant_unref(value); }
    void operator()(GError* error) const { g_error_free(error); }
    void operator()(gchar* text) const { g_free(text); }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectDeleter>;

// A private connection, so that the bus going away ends only this listing: the shared system
// connection GLib keeps would end the whole process with it.
GPtr<GDBusConnection> system_bus() {
    GError* raw = nullptr;
    GPtr<gchar> address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &raw));
    GPtr<GError> error(raw);
    if (!address) return nullptr;
    GPtr<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw));
    error.reset(raw);
    return bus;
}

std::string text_of(GVariant* properties, const char* name) {
    const gchar* value = nullptr;
    if (!g_variant_lookup(properties, name, "&s", &value)) return {};
    return value;
}

// The model whose name `name` begins with, the model's name ending there ("D110-X" is a D110,
// not a D11); empty for none.
std::string model_named(std::string_view name) {
    std::string found;
    for (const Model& m : models()) {
        const std::string_view shown = m.shown;
        if (name.size() < shown.size()) continue;
        const bool same = std::equal(shown.begin(), shown.end(), name.begin(), [](char a, char b) {
            return std::toupper(static_cast<unsigned char>(a)) ==
                   std::toupper(static_cast<unsigned char>(b));
        });
        if (!same) continue;
        if (name.size() > shown.size() &&
            std::isalnum(static_cast<unsigned char>(name[shown.size()]))) {
            continue;
        }
        found = m.name;
    }
    return found;
}

// The device in `properties` (BlueZ's Device1) when it is a paired printer.
std::optional<BluetoothPrinterInfo> printer_of(GVariant* properties) {
    gboolean paired = FALSE;
    if (!g_variant_lookup(properties, "Paired", "b", &paired) || !paired) return std::nullopt;
    BluetoothPrinterInfo info;
    for (char c : text_of(properties, "Address")) {
        info.address.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    if (!BluetoothTransport::is_address(info.address)) return std::nullopt;
    info.name = text_of(properties, "Alias");
    const std::string own = text_of(properties, "Name");
    if (info.name.empty()) info.name = own;
    // The model is read from the name the printer gives itself: a user's alias may say anything.
    info.model = model_named(own.empty() ? info.name : own);
    guint32 device_class = 0;
    g_variant_lookup(properties, "Class", "u", &device_class);
    const bool printer_class =
        (device_class & kMajorClassMask) == kMajorImaging && (device_class & kMinorPrinter) != 0;
    if (!printer_class && text_of(properties, "Icon") != "printer" && info.model.empty()) {
        return std::nullopt;
    }
    return info;
}

}  // namespace

std::vector<BluetoothPrinterInfo> list_bluetooth_printers() {
    const GPtr<GDBusConnection> bus = system_bus();
    if (!bus) return {};  // no system bus: no Bluetooth service to ask
    GError* raw = nullptr;
    const GPtr<GVariant> reply(
        g_dbus_connection_call_sync(bus.get(), kBluez, "/", "org.freedesktop.DBus.ObjectManager",
                                    "GetManagedObjects", nullptr, G_VARIANT_TYPE("(a{oa{sa{sv}}})"),
                                    G_DBUS_CALL_FLAGS_NO_AUTO_START, kReplyLimitMs, nullptr, &raw));
    const GPtr<GError> error(raw);
    if (!reply) {
        if (g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
            g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
            return {};  // the machine has no BlueZ
        }
        throw Error(std::string("cannot list the paired Bluetooth devices: ") +
                    (error ? error->message : "no reply"));
    }
    std::vector<BluetoothPrinterInfo> printers;
    const GPtr<GVariant> objects(g_variant_get_child_value(reply.get(), 0));
    GVariantIter iter;
    g_variant_iter_init(&iter, objects.get());
    const gchar* path = nullptr;
    GVariant* interfaces_raw = nullptr;
    while (g_variant_iter_next(&iter, "{&o@a{sa{sv}}}", &path, &interfaces_raw)) {
        const GPtr<GVariant> interfaces(interfaces_raw);
        const GPtr<GVariant> device(
            g_variant_lookup_value(interfaces.get(), kDevice, G_VARIANT_TYPE("a{sv}")));
        if (!device) continue;
        if (auto printer = printer_of(device.get())) printers.push_back(std::move(*printer));
    }
    std::sort(printers.begin(), printers.end(),
              [](const auto& a, const auto& b) { return a.address < b.address; });
    return printers;
}

}  // namespace inkless
