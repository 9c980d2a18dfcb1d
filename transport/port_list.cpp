// list_serial_ports(): hardware-backed tty devices as udev enumerates them.
#include <libudev.h>

#include <cstring>
#include <memory>

#include "inkless/inkless.hpp"
#include "transport/system_error.hpp"

namespace inkless {

namespace {

// One overload per udev type lets a single deleter serve every UdevPtr.
struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <class T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

// libudev returns null for a missing value, which std::string must not be built from. The copy
// also outlives the device that owns the text.
std::string text(const char* s) { return s ? s : ""; }

std::string sysattr(udev_device* dev, const char* name) {
    return text(udev_device_get_sysattr_value(dev, name));
}

// An 8250 port slot that the kernel reserves with no UART behind it reports type 0 (PORT_UNKNOWN).
bool is_placeholder_uart(udev_device* tty) { return sysattr(tty, "type") == "0"; }

// Starts from the plain device and subsystem names, which stand for a port that is not on USB,
// then replaces them with USB details where there are some.
SerialPortInfo describe(udev_device* tty, udev_device* parent) {
    SerialPortInfo info;
    info.device = text(udev_device_get_devnode(tty));
    info.description = text(udev_device_get_sysname(tty));
    info.hwid = text(udev_device_get_subsystem(parent));

    // The parents found here are borrowed from tty and released with it, so they are held as raw
    // pointers and must not be unreferenced.
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device");
    if (!usb) return info;
    udev_device* intf = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_interface");

    if (std::string product = sysattr(usb, "product"); !product.empty()) info.description = product;
    info.hwid = "USB VID:PID=" + sysattr(usb, "idVendor") + ":" + sysattr(usb, "idProduct");
    if (std::string serial = sysattr(usb, "serial"); !serial.empty()) info.hwid += " SER=" + serial;
    // The interface name, such as "1-1.2:1.0", tells apart several ports on one USB device; the
    // device's own name is the fallback.
    std::string location = text(udev_device_get_sysname(intf ? intf : usb));
    if (!location.empty()) info.hwid += " LOCATION=" + location;
    return info;
}

}  // namespace

std::vector<SerialPortInfo> list_serial_ports() {
    UdevPtr<udev> ctx(udev_new());
    if (!ctx) detail::fail("udev");
    UdevPtr<udev_enumerate> en(udev_enumerate_new(ctx.get()));
    if (!en) detail::fail("udev enumerate");
    // The match must be added before the scan, which it narrows to tty devices.
    udev_enumerate_add_match_subsystem(en.get(), "tty");
    udev_enumerate_scan_devices(en.get());

    std::vector<SerialPortInfo> ports;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(en.get())) {
        UdevPtr<udev_device> tty(
            udev_device_new_from_syspath(ctx.get(), udev_list_entry_get_name(entry)));
        // A device can vanish between the scan and this lookup, which then gives null.
        if (!tty || !udev_device_get_devnode(tty.get())) continue;
        udev_device* parent = udev_device_get_parent(tty.get());
        if (!parent) continue;  // virtual console, pseudo-terminal, console
        if (is_placeholder_uart(tty.get())) continue;
        // parent belongs to tty, so the description is made before tty is released at the end of
        // this pass.
        ports.push_back(describe(tty.get(), parent));
    }
    return ports;
}

}  // namespace inkless
