// The ports the printer application offers for a printer, against made-up udev device trees
// (under umockdev-wrapper, which the devices sub-command started from here shares): USB serial
// and ACM ports by their stable names, RFCOMM bindings, never the machine's own UARTs.
#include <gtest/gtest.h>
#include <umockdev.h>

#include <filesystem>
#include <fstream>

#include "printer-app/devices.hpp"
#include "tests/support/images.hpp"
#include "tests/support/process.hpp"

namespace inkless::app {
namespace {

namespace fs = std::filesystem;

// Each test starts with a new mock device tree and a temporary folder of its own. The helpers add
// devices to the tree, the tests put links and files into by_id and dev, and printer_ports is
// given both folders as arguments and answers from them and the tree.
class PrinterPorts : public ::testing::Test {
  protected:
    void SetUp() override {
        bed = umockdev_testbed_new();
        fs::create_directories(by_id);
        fs::create_directories(dev);
    }
    void TearDown() override { g_object_unref(bed); }

    // Attributes and properties alternate name and value. They are taken by value because the C
    // call wants arrays that end in a null pointer, which is appended here. The returned path
    // serves as the parent of the next device; an empty parent puts the device at the top.
    std::string add(const char* subsystem, const char* name, const std::string& parent,
                    std::vector<const char*> attributes, std::vector<const char*> properties) {
        attributes.push_back(nullptr);
        properties.push_back(nullptr);
        // The returned string belongs to the caller, hence the g_free once it is copied.
        gchar* path = umockdev_testbed_add_devicev(
            bed, subsystem, name, parent.empty() ? nullptr : parent.c_str(),
            const_cast<gchar**>(attributes.data()), const_cast<gchar**>(properties.data()));
        std::string result = path ? path : "";
        g_free(path);
        return result;
    }
    // Builds the chain of USB device, interface and tty, so that the product name is found by
    // walking up from the tty. The bus name 1-1 is fixed, so this suits one USB port a test.
    void add_usb_port(const char* tty, const char* product) {
        auto usb =
            add("usb", "1-1", "", {"idVendor", "3513", "idProduct", "0002", "product", product},
                {"DEVTYPE", "usb_device"});
        auto intf =
            add("usb", "1-1:1.0", usb, {"bInterfaceNumber", "00"}, {"DEVTYPE", "usb_interface"});
        const std::string node = std::string("/dev/") + tty;
        add("tty", tty, intf, {}, {"DEVNAME", node.c_str()});
    }
    // The tty hangs from a platform device with no USB device above it, which is what sets it
    // apart from add_usb_port.
    void add_console(const char* tty) {
        auto uart = add("platform", "serial8250", "", {}, {});
        const std::string node = std::string("/dev/") + tty;
        add("tty", tty, uart, {"type", "4"}, {"DEVNAME", node.c_str()});
    }
    std::vector<std::string> uris() {
        std::vector<std::string> found;
        for (const PrinterPort& port : printer_ports(by_id, dev)) found.push_back(port.uri);
        return found;
    }

    UMockdevTestbed* bed = nullptr;
    // Must stay above by_id and dev, whose initialisers call folder.path().
    testing::TempDir folder;
    fs::path by_id = folder.path() / "by-id";
    fs::path dev = folder.path() / "dev";
};

TEST_F(PrinterPorts, TheConsoleIsNoPrinterPort) {
    add_console("ttyS0");
    EXPECT_EQ(uris(), std::vector<std::string>{});
}

TEST_F(PrinterPorts, UsbPortsByTheirStableNameAndRfcommBindings) {
    add_console("ttyS0");
    add_usb_port("ttyACM0", "NIIMBOT B21");
    // The link leads to the tty added above, so the port is expected once, under the link's name
    // and not again as /dev/ttyACM0.
    fs::create_symlink("/dev/ttyACM0", by_id / "usb-NIIMBOT_B21_0123-if00");
    // An RFCOMM port is found by its name in the dev folder: no device is added to the tree for
    // it, and a plain file will do.
    std::ofstream(dev / "rfcomm0").put(0);
    const auto ports = printer_ports(by_id, dev);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].uri, "inkless-serial://" + (by_id / "usb-NIIMBOT_B21_0123-if00").string());
    EXPECT_EQ(ports[0].info, "NIIMBOT B21 (/dev/ttyACM0)");
    EXPECT_EQ(ports[1].uri, "inkless-serial://" + (dev / "rfcomm0").string());
}

TEST_F(PrinterPorts, APortWithoutAStableNameByItsDevice) {
    add_usb_port("ttyUSB0", "CH340");
    // This link leads to ttyUSB1, so it must not lend its name to ttyUSB0.
    fs::create_symlink("/dev/ttyUSB1", by_id / "usb-other-if00");
    EXPECT_EQ(uris(), std::vector<std::string>{"inkless-serial:///dev/ttyUSB0"});
}

// The devices sub-command lists the same, one port a line with its description, and exits 0
// whatever it finds: it never reaches PAPPL's own device listing.
TEST_F(PrinterPorts, DevicesSubCommandListsThemAndExitsZero) {
    add_console("ttyS0");
    auto none = testing::run({INKLESS_PRINTER_APP, "devices"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("no printer port found"), std::string::npos) << none.err;
    // The second run sees the port added after the first. The command is not given the test's
    // folders, so the port is expected by its device path.
    add_usb_port("ttyACM0", "NIIMBOT B21");
    auto found = testing::run({INKLESS_PRINTER_APP, "devices"});
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.out, "inkless-serial:///dev/ttyACM0\n    NIIMBOT B21 (/dev/ttyACM0)\n");
}

}  // namespace
}  // namespace inkless::app
