// Serial port detection against made-up udev device trees. Runs under umockdev-wrapper, so
// libudev sees only the devices each test adds, never the machine's own ports.
#include <gtest/gtest.h>
#include <umockdev.h>

#include "tests/support/images.hpp"
#include "tests/support/process.hpp"
#include "tests/support/test_access.hpp"

namespace inkless {
namespace {

class PortDetection : public ::testing::Test {
  protected:
    void SetUp() override { bed = umockdev_testbed_new(); }
    void TearDown() override { g_object_unref(bed); }

    using Pairs = std::vector<std::pair<std::string, std::string>>;

    // Adds a device; returns its sysfs path.
    std::string add(const char* subsystem, const char* name, const std::string& parent,
                    const Pairs& attributes, const Pairs& properties) {
        auto flatten = [](const Pairs& pairs) {
            std::vector<gchar*> out;
            for (const auto& [k, v] : pairs) {
                out.push_back(const_cast<gchar*>(k.c_str()));
                out.push_back(const_cast<gchar*>(v.c_str()));
            }
            out.push_back(nullptr);
            return out;
        };
        auto attrs = flatten(attributes);
        auto props = flatten(properties);
        gchar* path = umockdev_testbed_add_devicev(bed, subsystem, name,
                                                   parent.empty() ? nullptr : parent.c_str(),
                                                   attrs.data(), props.data());
        std::string result = path ? path : "";
        g_free(path);
        return result;
    }

    // A USB serial adapter: device, interface 1.0 and its tty.
    void add_usb_port(const char* tty, const char* product, const char* serial) {
        Pairs attrs{{"idVendor", "3513"}, {"idProduct", "0002"}, {"busnum", "1"}};
        if (product) attrs.emplace_back("product", product);
        if (serial) attrs.emplace_back("serial", serial);
        auto usb = add("usb", "1-1", "", attrs, {{"DEVTYPE", "usb_device"}});
        auto intf = add("usb", "1-1:1.0", usb, {{"bInterfaceNumber", "00"}},
                        {{"DEVTYPE", "usb_interface"}});
        add_tty(tty, intf, nullptr);
    }
    void add_uart(const char* tty, const char* bus, const char* parent_name, const char* type) {
        add_tty(tty, add(bus, parent_name, "", {}, {}), type);
    }
    void add_tty(const char* tty, const std::string& parent, const char* type) {
        Pairs attrs;
        if (type) attrs.emplace_back("type", type);
        add("tty", tty, parent, attrs, {{"DEVNAME", std::string("/dev/") + tty}});
    }

    UMockdevTestbed* bed = nullptr;
};

std::string detection_error() {
    try {
        TransportTestAccess::detect_port();
    } catch (const PortDetectionError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST_F(PortDetection, NoPort) {
    EXPECT_EQ(detection_error(), "No serial ports detected");
    EXPECT_THROW(SerialTransport link, PortDetectionError);
}

TEST_F(PortDetection, OnePortIsChosenWhateverItsTexts) {
    add_usb_port("ttyACM0", "Anything At All", nullptr);
    EXPECT_EQ(TransportTestAccess::detect_port(), "/dev/ttyACM0");
}

TEST_F(PortDetection, ConsolesPseudoTerminalsAndPlaceholdersAreLeftOut) {
    add_tty("tty0", "", nullptr);                      // virtual console
    add_uart("ttyS1", "platform", "serial8250", "0");  // slot without a UART
    add_uart("ttyS0", "pnp", "00:00", "4");            // a real 16550A
    EXPECT_EQ(TransportTestAccess::detect_port(), "/dev/ttyS0");
}

TEST_F(PortDetection, DetectedPortIsTheOneOpened) {
    add_usb_port("ttyACM0", "Printer", "X1");
    try {
        SerialTransport link;  // "auto" by default
        FAIL() << "the testbed has no device node to open";
    } catch (const std::system_error& e) {
        // The failure names the port that detection chose.
        EXPECT_NE(std::string(e.what()).find("could not open port /dev/ttyACM0"), std::string::npos)
            << e.what();
    }
}

TEST_F(PortDetection, ExplicitPathEnumeratesNothing) {
    add_usb_port("ttyACM0", "Printer", "X1");
    add_uart("ttyS0", "pnp", "00:00", "4");
    try {
        SerialTransport link("AUTO");
        FAIL();
    } catch (const PortDetectionError&) {
        FAIL() << "detection ran for an explicit path";
    } catch (const std::system_error& e) {
        EXPECT_NE(std::string(e.what()).find("AUTO"), std::string::npos);
    }
}

TEST_F(PortDetection, TwoPortsAreListedLineByLine) {
    add_uart("ttyS0", "pnp", "00:00", "4");
    add_usb_port("ttyACM0", "NIIMBOT B21", "ABC123");
    EXPECT_EQ(detection_error(),
              "Too many serial ports, please select specific one:\n"
              "- /dev/ttyS0 : ttyS0 [pnp]\n"
              "- /dev/ttyACM0 : NIIMBOT B21 [USB VID:PID=3513:0002 SER=ABC123 LOCATION=1-1:1.0]");
}

TEST_F(PortDetection, UsbPortWithoutProductOrSerial) {
    add_uart("ttyS0", "pnp", "00:00", "4");
    add_usb_port("ttyACM0", nullptr, nullptr);
    EXPECT_NE(detection_error().find("- /dev/ttyACM0 : ttyACM0 [USB VID:PID=3513:0002 "
                                     "LOCATION=1-1:1.0]"),
              std::string::npos)
        << detection_error();
}

// Run without --addr the command takes the one port present; a printer that does not answer
// there is reported with the port's name, since the user never typed it. (umockdev backs a tty
// it fakes with a pseudo-terminal, whose other end nobody answers on.)
TEST_F(PortDetection, CommandNamesTheDetectedPortOfASilentPrinter) {
    auto usb = add("usb", "1-1", "", {{"idVendor", "3513"}, {"idProduct", "0002"}},
                   {{"DEVTYPE", "usb_device"}});
    auto intf = add("usb", "1-1:1.0", usb, {}, {{"DEVTYPE", "usb_interface"}});
    // A node line makes umockdev create the device node, as a pseudo-terminal for a tty.
    const std::string tty = "P: " + intf.substr(intf.find("/devices/")) +
                            "/tty/ttyACM0\nN: ttyACM0\nE: DEVNAME=/dev/ttyACM0\n"
                            "E: SUBSYSTEM=tty\nA: dev=166:0\n";
    GError* error = nullptr;
    ASSERT_TRUE(umockdev_testbed_add_from_string(bed, tty.c_str(), &error))
        << (error ? error->message : "");
    ASSERT_GE(umockdev_testbed_get_dev_fd(bed, "/dev/ttyACM0"), 0);
    testing::TempDir dir;
    testing::save(testing::pattern(96, 4), dir / "label.png");
    auto result = testing::run(
        {testing::cli_path(), "-m", "d110", "-d", "3", "-i", (dir / "label.png").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "no reply from printer on port /dev/ttyACM0\n");
}

// The public listing is the same enumeration that detection chooses from.
TEST_F(PortDetection, ListingGivesEachPortsDeviceDescriptionAndHardwareId) {
    add_uart("ttyS0", "pnp", "00:00", "4");
    add_uart("ttyS1", "platform", "serial8250", "0");
    add_usb_port("ttyACM0", "NIIMBOT B21", "ABC123");
    const auto ports = list_serial_ports();
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].device, "/dev/ttyS0");
    EXPECT_EQ(ports[0].description, "ttyS0");
    EXPECT_EQ(ports[0].hwid, "pnp");
    EXPECT_EQ(ports[1].device, "/dev/ttyACM0");
    EXPECT_EQ(ports[1].description, "NIIMBOT B21");
    EXPECT_EQ(ports[1].hwid, "USB VID:PID=3513:0002 SER=ABC123 LOCATION=1-1:1.0");
}

}  // namespace
}  // namespace inkless
