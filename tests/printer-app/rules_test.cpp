// The printer application's rules, apart from any server: darkness onto density, orientation
// onto a turn, errors onto the printer's state, lengths onto dots, who may do what,
// the devices a printer may be on, the state file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <variant>

#include "inkless/inkless.hpp"
#include "printer-app/devices.hpp"
#include "printer-app/drivers.hpp"
#include "printer-app/faults.hpp"
#include "printer-app/job_options.hpp"
#include "printer-app/media.hpp"
#include "printer-app/new_printers.hpp"
#include "printer-app/raster.hpp"
#include "printer-app/state_file.hpp"
#include "printer-app/state_line.hpp"
#include "tests/support/images.hpp"

namespace inkless::app {
namespace {

TEST(Density, DarknessSpreadsOverTheModelsDensities) {
    struct Case {
        int configured, requested, max_density, density;
    };
    for (const Case& c :
         {Case{0, 0, 5, 1}, Case{50, 0, 5, 3}, Case{50, 50, 5, 5}, Case{50, -50, 5, 1},
          Case{100, 100, 5, 5}, Case{0, -100, 5, 1}, Case{66, 0, 3, 2}, Case{67, 0, 3, 2},
          Case{100, 0, 3, 3}, Case{24, 0, 5, 2}, Case{88, 0, 5, 5}}) {
        EXPECT_EQ(density_of(c.configured, c.requested, c.max_density), c.density)
            << c.configured << " + " << c.requested << " on 1.." << c.max_density;
    }
}

TEST(Orientation, LandscapeIsAQuarterAnticlockwise) {
    EXPECT_EQ(turn_of(IPP_ORIENT_PORTRAIT), 0);
    EXPECT_EQ(turn_of(IPP_ORIENT_LANDSCAPE), 270);
    EXPECT_EQ(turn_of(IPP_ORIENT_REVERSE_LANDSCAPE), 90);
    EXPECT_EQ(turn_of(IPP_ORIENT_REVERSE_PORTRAIT), 180);
    EXPECT_EQ(turn_of(IPP_ORIENT_NONE), 0);
}

TEST(ColorMode, AutoLeavesThePrinterToChooseByQualityAndItsDefault) {
    constexpr auto bi = PAPPL_COLOR_MODE_BI_LEVEL, mono = PAPPL_COLOR_MODE_MONOCHROME,
                   automatic = PAPPL_COLOR_MODE_AUTO;
    struct Case {
        const char* mode;
        ipp_quality_t quality;
        pappl_color_mode_t printer_default;
        bool dithered;
    };
    for (const Case& c : {
             Case{"bi-level", IPP_QUALITY_HIGH, mono, false},
             Case{"monochrome", IPP_QUALITY_DRAFT, bi, true},
             Case{"auto-monochrome", IPP_QUALITY_NORMAL, bi, false},
             Case{"auto-monochrome", IPP_QUALITY_HIGH, bi, true},
             Case{"auto-monochrome", IPP_QUALITY_NORMAL, mono, true},
             Case{"auto", IPP_QUALITY_DRAFT, bi, false},
             Case{"auto", IPP_QUALITY_HIGH, bi, true},
             Case{"", IPP_QUALITY_HIGH, bi, false},
             Case{"", IPP_QUALITY_NORMAL, mono, true},
             Case{"", IPP_QUALITY_NORMAL, automatic, false},
             Case{"", IPP_QUALITY_HIGH, automatic, true},
         }) {
        EXPECT_EQ(dithers(c.mode, c.quality, c.printer_default), c.dithered)
            << "'" << c.mode << "' at quality " << c.quality << ", default " << c.printer_default;
    }
}

TEST(Lengths, LongestLabelIsTheCustomRangesEnd) {
    EXPECT_EQ(dots_of(2540, 203), 203);
    EXPECT_EQ(dots_of(20000, 203), 1598);  // 200 mm
    for (const Model& m : models()) {
        EXPECT_EQ(longest_label_dots(m), 1598) << m.name;
        const auto media = media_of(m);
        ASSERT_GE(media.size(), 3u) << m.name;
        EXPECT_EQ(media.back(),
                  m.printhead_width == 384 ? "custom_max_50x200mm" : "custom_max_15x200mm");
        EXPECT_EQ(media.front(),
                  m.printhead_width == 384 ? "om_40x30_40x30mm" : "om_12x40_12x40mm");
    }
}

TEST(Faults, LinkFaultsAreOfflineAndSpoilTheLink) {
    const std::system_error hung_up(std::make_error_code(std::errc::io_error), "hung up");
    struct Case {
        const std::exception& error;
        pappl_preason_t reason;
        bool spoils;
    } cases[] = {
        {NoReply(), PAPPL_PREASON_OFFLINE, true},
        {FrameError(), PAPPL_PREASON_OFFLINE, true},
        {ReplyFormatError("short"), PAPPL_PREASON_OFFLINE, true},
        {hung_up, PAPPL_PREASON_OFFLINE, true},
        {PrintStopped(), PAPPL_PREASON_NONE, true},
        {ErrorReply(), PAPPL_PREASON_OTHER, false},
        {UnsupportedReply(), PAPPL_PREASON_OTHER, false},
        {ImageError("bad file"), PAPPL_PREASON_NONE, false},
        {ArgumentError("too wide"), PAPPL_PREASON_OTHER, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reason_of(c.error), c.reason) << c.error.what();
        EXPECT_EQ(spoils_link(c.error), c.spoils) << c.error.what();
    }
}

// A pseudo-terminal, as the virtual printer plays a printer on one: its path while it lives.
class PseudoTerminal {
  public:
    PseudoTerminal() : _master(::posix_openpt(O_RDWR | O_NOCTTY)) {
        if (_master >= 0 && ::grantpt(_master) == 0 && ::unlockpt(_master) == 0) {
            _path = ::ptsname(_master);
        }
    }
    ~PseudoTerminal() {
        if (_master >= 0) ::close(_master);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    const std::string& path() const { return _path; }

  private:
    int _master;
    std::string _path;
};

TEST(PrinterDevices, OnlyThisApplicationsSchemesAndAddedPortsThatAreThere) {
    const PseudoTerminal pty;
    ASSERT_FALSE(pty.path().empty());
    inkless::testing::TempDir dir;
    // A link to the console leads there too; one to a port is that port.
    std::filesystem::create_symlink("/dev/console", dir / "console");
    std::filesystem::create_symlink(pty.path(), dir / "port");
    std::filesystem::create_symlink("/proc/self/fd/0", dir / "stdin");
    // {pty} stands for the pseudo-terminal's path, {dir} for the test's folder.
    struct Case {
        const char* uri;
        bool added_now;
        int error;  // 0: taken
    } cases[] = {
        {"inkless-serial://{pty}", true, 0},
        {"inkless-serial://{pty}?read=wait", true, 0},
        {"inkless-serial://{dir}/port", true, 0},
        {"inkless-serial:///dev/no-such-port", false, 0},  // read back while unplugged
        {"inkless-serial:///dev/no-such-port", true, ENOENT},
        {"inkless-serial:///tmp", true, ENOENT},  // not a device
        {"inkless-serial://ttyACM0", false, ENOENT},
        {"inkless-serial://", false, ENOENT},
        {"inkless-serial://user@/dev/ttyACM0", false, ENOENT},
        {"inkless-serial:///dev/%zz", false, ENOENT},
        {"inkless-serial:///dev/ttyACM0%00x", false, ENOENT},  // a NUL would cut the name short
        {"inkless-serial:///dev/ttyACM0%", false, ENOENT},
        // An escaped "?" is the path's own: /dev/tty?read=wait, no port, rather than /dev/tty.
        {"inkless-serial:///dev/tty%3Fread=wait", true, ENOENT},
        // The machine's consoles and terminals, by any way there; settings it does not know.
        {"inkless-serial:///dev/ttyS0", true, EPERM},
        {"inkless-serial:///dev/ttyS0", false, EPERM},
        {"inkless-serial:///dev/../dev/ttyS0", true, EPERM},
        {"inkless-serial:///dev/%74tyS0", false, EPERM},  // percent-escaped, as opened
        {"inkless-serial:///dev/console", true, EPERM},
        {"inkless-serial://{dir}/console", true, EPERM},
        {"inkless-serial://{dir}/console", false, EPERM},
        {"inkless-serial:///dev/tty", true, EPERM},
        {"inkless-serial:///dev/tty0", false, EPERM},
        {"inkless-serial:///dev/tty63", false, EPERM},
        {"inkless-serial:///dev/ttyS99", false, EPERM},  // by name, while not there
        {"inkless-serial:///dev/ttyACM7", false, 0},
        {"inkless-serial:///dev/ttyUSB0", false, 0},
        {"inkless-serial:///dev/rfcomm0", false, 0},
        // Character devices that are no printer's port, the server's own files among them.
        {"inkless-serial:///dev/null", true, EPERM},
        {"inkless-serial:///dev/null", false, EPERM},
        {"inkless-serial:///dev/n%75ll", false, EPERM},
        {"inkless-serial:///dev/zero", true, EPERM},
        {"inkless-serial:///dev/urandom", true, EPERM},
        {"inkless-serial:///dev/kmsg", true, EPERM},
        {"inkless-serial:///dev/net/tun", true, EPERM},
        {"inkless-serial:///proc/self/fd/0", true, EPERM},
        {"inkless-serial:///proc/self/fd/0", false, EPERM},
        {"inkless-serial:///proc/self/fd/99", false, EPERM},
        {"inkless-serial://{dir}/stdin", true, EPERM},
        {"inkless-serial://{dir}/stdin", false, EPERM},
        {"inkless-serial://{pty}?read=wait&x=1", true, EINVAL},
        {"inkless-serial://{pty}?x=1", true, EINVAL},
        {"inkless-bluetooth://0123456789AB", true, 0},
        {"inkless-bluetooth://0123456789ab", true, 0},
        {"inkless-bluetooth://0123456789AB/", true, 0},
        {"inkless-bluetooth://01:23:45:67:89:AB", true, ENXIO},
        {"inkless-bluetooth://0123", true, ENXIO},
        {"inkless-bluetooth://0123456789AB:1", true, ENXIO},
        {"inkless-bluetooth://0123456789A%", true, ENXIO},
        {"inkless-bluetooth://0123456789A%2", true, ENXIO},
        {"inkless-bluetooth://0123456789AB/x", true, ENXIO},
        {"socket://127.0.0.1:9100", false, EPROTONOSUPPORT},
        {"file:///etc/passwd", true, EPROTONOSUPPORT},
        {"INKLESS-SERIAL:///dev/ttyACM0", false, EPROTONOSUPPORT},
        {"", true, EPROTONOSUPPORT},
    };
    const auto replace = [](std::string text, const std::string& from, const std::string& to) {
        if (const auto at = text.find(from); at != std::string::npos)
            text.replace(at, from.size(), to);
        return text;
    };
    for (const Case& c : cases) {
        const std::string uri =
            replace(replace(c.uri, "{pty}", pty.path()), "{dir}", dir.path().string());
        const auto fault = device_fault(uri, c.added_now);
        EXPECT_EQ(fault ? fault->error : 0, c.error)
            << uri << (c.added_now ? " (added now)" : "") << (fault ? ": " + fault->message : "");
    }
}

// The one reading of a device URI, which both the checks above and the opening of a link follow:
// what a link would open is what was checked. Escapes are decoded once, after the URI is cut
// into its parts; relative steps and links are read as written, for the checks to follow.
TEST(PrinterDevices, DeviceUrisReadAsTheLinkOpensThem) {
    struct Case {
        const char* uri;
        const char* opened;  // serial: the path; Bluetooth: the address
        bool read_wait;
    } cases[] = {
        {"inkless-serial:///dev/ttyACM0", "/dev/ttyACM0", false},
        {"inkless-serial:///dev/ttyACM0?read=wait", "/dev/ttyACM0", true},
        {"inkless-serial:///dev/%74tyS0", "/dev/ttyS0", false},
        {"inkless-serial:///dev/%2574tyS0", "/dev/%74tyS0", false},
        {"inkless-serial:///dev/tty%3Fread=wait", "/dev/tty?read=wait", false},
        {"inkless-serial:///dev/ttyACM0?read%3Dwait", "/dev/ttyACM0", true},
        {"inkless-serial:///dev/../dev/ttyACM0", "/dev/../dev/ttyACM0", false},
        {"inkless-serial:///dev/serial/by-id/../../ttyACM0", "/dev/serial/by-id/../../ttyACM0",
         false},
        {"inkless-serial:///dev/serial/by-id/usb-NIIMBOT%20B21",
         "/dev/serial/by-id/usb-NIIMBOT B21", false},
        {"inkless-serial:/dev/ttyACM0", "/dev/ttyACM0", false},
        {"inkless-bluetooth://0123456789ab", "01:23:45:67:89:AB", false},
        {"inkless-bluetooth://01234567%38%39ab", "01:23:45:67:89:AB", false},
    };
    for (const Case& c : cases) {
        const auto device = read_device_uri(c.uri);
        if (const auto* serial = std::get_if<SerialDevice>(&device)) {
            EXPECT_EQ(serial->path, c.opened) << c.uri;
            EXPECT_EQ(serial->read_wait, c.read_wait) << c.uri;
        } else if (const auto* bluetooth = std::get_if<BluetoothDevice>(&device)) {
            EXPECT_EQ(bluetooth->address, c.opened) << c.uri;
        } else {
            ADD_FAILURE() << c.uri << ": " << std::get<DeviceFault>(device).message;
        }
    }
}

TEST(StateFile, PrintersAndSectionsCutShortAreFound) {
    struct Case {
        const char* text;
        std::vector<std::string> printers;
        bool whole;
    } cases[] = {
        {"DNSSDName inkless\n", {}, true},
        {"<Printer driver=\"niimbot_d11\" id=\"1\" name=\"Label 2\" uri=\"x\">\nDNSSDName a\n"
         "</Printer>\n<Printer id=\"2\" name=\"b\">\n</Printer>\n",
         {"Label 2", "b"},
         true},
        {"<Printer id=\"1\" name=\"a\">\nDNSSDName a\n", {"a"}, false},
        {"<Printer id=\"1\" name=\"a\">\n<Printer id=\"2\" name=\"b\">\n</Printer>\n",
         {"a", "b"},
         false},
        {"</Printer>\n", {}, false},
        // Names in a file of escaped values read as they were given; in an earlier file, as
        // they stand.
        {"ValuesEscaped\n<Printer id=\"1\" name=\"50%25 off%0A\">\n</Printer>\n",
         {"50% off\n"},
         true},
        {"<Printer id=\"1\" name=\"50%25 off\">\n</Printer>\n", {"50%25 off"}, true},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        const StateContents contents = read_state_contents(in);
        EXPECT_EQ(contents.printers, c.printers) << c.text;
        EXPECT_EQ(contents.whole, c.whole) << c.text;
    }
}

// A job's line read by the file's syntax: whatever its name holds, only its own attributes are
// read and changed, and a line that cannot be read is passed over, never thrown out of.
TEST(StateFile, JobLinesAreReadByTheirSyntax) {
    const auto job = [](const std::string& name, const std::string& state,
                        const std::string& reasons) {
        return "Job id=\"3\" name=\"" + name + "\" username=\"u\" state=\"" + state +
               "\" state_reasons=\"" + reasons + "\" created=\"1\"";
    };
    const auto processing = std::to_string(IPP_JSTATE_PROCESSING);
    const auto aborted_state = std::to_string(IPP_JSTATE_ABORTED);
    const auto printing = std::to_string(PAPPL_JREASON_JOB_PRINTING);
    const auto ended = std::to_string(PAPPL_JREASON_ABORTED_BY_SYSTEM);
    const auto held = std::to_string(IPP_JSTATE_HELD);
    const auto hold_until = std::to_string(PAPPL_JREASON_JOB_HOLD_UNTIL_SPECIFIED);
    struct Case {
        std::string line, restarted;
        std::size_t passed_over;
    } cases[] = {
        // Names that hold what a search for attributes would find first.
        {job("x state_reasons=", processing, printing),
         job("x state_reasons=", aborted_state, ended) + " completed=\"99\"", 0},
        {job("a\\\"b state=\\\"5\\\"", processing, "0"),
         job("a\\\"b state=\\\"5\\\"", aborted_state, ended) + " completed=\"99\"", 0},
        {job("</Printer> <Printer id=\\\"7\\\">", "3", "0"),
         job("</Printer> <Printer id=\\\"7\\\">", "3", "0"), 0},
        // A held job stays held, whatever held it: its client's hold, or a time to come.
        {job("h", held, hold_until), job("h", held, hold_until), 0},
        {job("h", held, hold_until) + " hold_until=\"4102444800\"",
         job("h", held, hold_until) + " hold_until=\"4102444800\"", 0},
        // Values that are no number, or a line cut short: left out.
        {job("a", "processing", "0"), "", 1},
        {job("a", processing, "-1"), "", 1},
        {job("a", processing, "99999999999999999999"), "", 1},
        {"Job id=\"x\" state=\"5\"", "", 1},
        {"Job id=\"3\" name=\"cut short", "", 1},
        {"Job id=\"3\" name", "", 1},
    };
    for (const Case& c : cases) {
        std::vector<int> aborted;
        std::vector<std::string> damaged;
        const std::string text = "<Printer id=\"1\" name=\"p\">\n" + c.line + "\n</Printer>\n";
        const std::string out = restarted_state(text, 99, &aborted, &damaged);
        const std::string expected = "<Printer id=\"1\" name=\"p\">\n" +
                                     (c.restarted.empty() ? "" : c.restarted + "\n") +
                                     "</Printer>\n";
        EXPECT_EQ(out, expected) << c.line;
        EXPECT_EQ(damaged.size(), c.passed_over) << c.line;
        if (!damaged.empty()) {
            EXPECT_TRUE(damaged.front().starts_with("line 2: ")) << damaged.front();
        }
    }
}

TEST(StateFile, LinesReadBackAsWritten) {
    for (const std::string value : {"plain", "", "a\"b", "back\\slash\\", "x=\"y\" z", "é 東京"}) {
        StateLine line{"<Printer", {{"name", value}, {"id", "1"}}};
        const auto back = parse_state_line(format_state_line(line));
        ASSERT_TRUE(back) << value;
        EXPECT_EQ(back->word, "<Printer");
        EXPECT_EQ(back->value("name"), value);
        EXPECT_EQ(back->value("id"), "1");
    }
    EXPECT_FALSE(state_number("12a", 100));
    EXPECT_FALSE(state_number("", 100));
    EXPECT_FALSE(state_number("101", 100));
    EXPECT_EQ(state_number("100", 100), 100u);
    // Escaped values: %XX undone, never to a NUL, and a % that starts no escape kept.
    EXPECT_EQ(unescaped_state_value("a%0Ab%25c%0d"), "a\nb%c\r");
    EXPECT_EQ(unescaped_state_value("%00 %4 %zz %"), "%00 %4 %zz %");
}

// Raster headers a client may send, read before anything is allocated: widths that wrap 32 bits,
// sizes of nothing or of more than any label, bits and bytes that disagree, resolutions of 0.
TEST(RasterPages, HostileHeadersAreRefusedWithTheirReason) {
    const auto header = [](unsigned width, unsigned height, unsigned bits, unsigned bytes) {
        cups_page_header2_t h{};
        h.cupsWidth = width;
        h.cupsHeight = height;
        h.cupsBitsPerPixel = h.cupsBitsPerColor = bits;
        h.cupsBytesPerLine = bytes;
        h.HWResolution[0] = h.HWResolution[1] = 203;
        return h;
    };
    const Model b21 = find_model("b21").value(), d11 = find_model("d11").value();
    struct Case {
        const char* name;
        cups_page_header2_t header;
        Model model;
        const char* fault;  // nullptr: printed
    };
    auto at_dpi = [&](unsigned dpi) {
        auto h = header(320, 240, 8, 320);
        h.HWResolution[1] = dpi;
        return h;
    };
    const Case cases[] = {
        {"gray", header(320, 240, 8, 320), b21, nullptr},
        {"one_bit", header(320, 240, 1, 40), b21, nullptr},
        {"whole_roll", header(400, 240, 8, 400), b21, nullptr},
        {"narrow_roll", header(120, 320, 1, 15), d11, nullptr},
        {"wraps_at_8_bits", header(0x20000001, 240, 8, 1), b21,
         "page of 536870913 x 240 dots is wider than the widest label this printer takes (400 "
         "dots)"},
        {"wraps_negative", header(0x80000001, 240, 8, 1), b21,
         "page of 2147483649 x 240 dots is wider than the widest label this printer takes (400 "
         "dots)"},
        {"wider_than_the_roll", header(121, 240, 8, 121), d11,
         "page of 121 x 240 dots is wider than the widest label this printer takes (120 dots)"},
        {"longer_than_any_label", header(96, 1599, 8, 96), d11,
         "page of 96 x 1599 dots is longer than the longest label this printer takes (1598 "
         "dots)"},
        {"no_width", header(0, 240, 8, 0), b21, "page of 0 x 240 dots has no dots"},
        {"no_height", header(320, 0, 8, 320), b21, "page of 320 x 0 dots has no dots"},
        {"two_bits", header(320, 240, 2, 80), b21,
         "bad raster page header: 2 bits a dot, where this printer takes 1 or 8"},
        {"four_bits", header(320, 240, 4, 160), b21,
         "bad raster page header: 4 bits a dot, where this printer takes 1 or 8"},
        {"sixteen_bits", header(320, 240, 16, 640), b21,
         "bad raster page header: 16 bits a dot, where this printer takes 1 or 8"},
        {"short_lines", header(320, 240, 8, 1), b21,
         "bad raster page header: 1 bytes a line for 320 dots of 8 bits"},
        {"long_lines", header(320, 240, 1, 320), b21,
         "bad raster page header: 320 bytes a line for 320 dots of 1 bits"},
        {"resolution_0", at_dpi(0), b21, "bad raster page header: a resolution of 0 dpi"},
        {"resolution_2_31", at_dpi(0x80000000u), b21,
         "bad raster page header: a resolution of 2147483648 dpi"},
    };
    for (const Case& c : cases) {
        const auto fault = page_header_fault(c.header, c.model);
        EXPECT_EQ(fault.value_or("printed"), c.fault ? c.fault : "printed") << c.name;
    }
}

}  // namespace
}  // namespace inkless::app
