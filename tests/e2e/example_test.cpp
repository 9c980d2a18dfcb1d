// The library example, run as a user would run it, against the virtual printer.
#include <gtest/gtest.h>

#include "tests/support/process.hpp"

namespace inkless {
namespace {

TEST(PrinterStatusExample, ReportsWhatThePrinterSays) {
    testing::VirtualPrinter printer({"--info", "10=03"});
    auto result = testing::run({INKLESS_PRINTER_STATUS_PATH, printer.port()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "device type:      512\n"
              "software version: 5.12\n"
              "hardware version: 3.59\n"
              "battery:          3\n"
              "serial:           120aff\n"
              "label roll:       tag 8a3b5c7d9e1f2a4b, barcode ABC, serial S1, 7 of 100 used, "
              "type 1\n"
              "heartbeat:        closing 0, power 4, paper 0, rfid 1\n"
              "print status:     page 1, progress 50 / 10\n");
}

// The roll's texts come from the printer: escape sequences in them reach the terminal escaped.
TEST(PrinterStatusExample, ControlCharactersInTheTagAreEscaped) {
    // Barcode ESC "[2J" (clear the screen), serial the C1 control CSI.
    testing::VirtualPrinter printer(
        {"--rfid", "8a3b5c7d9e1f2a4b 04 1b5b324a 02 c29b 0064 0007 01"});
    auto result = testing::run({INKLESS_PRINTER_STATUS_PATH, printer.port()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("barcode \\x1b[2J, serial \\x9b, 7 of 100 used"), std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
}

TEST(PrinterStatusExample, SaysWhenNoTagIsLoaded) {
    testing::VirtualPrinter printer({"--no-rfid"});
    auto result = testing::run({INKLESS_PRINTER_STATUS_PATH, printer.port()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("label roll:       no RFID tag loaded\n"), std::string::npos);
}

TEST(PrinterStatusExample, FailsWithTheMessage) {
    auto result = testing::run({INKLESS_PRINTER_STATUS_PATH, "01-23"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "printer-status: could not open port 01-23: No such file or directory\n");
}

}  // namespace
}  // namespace inkless
