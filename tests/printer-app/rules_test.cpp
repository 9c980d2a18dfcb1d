// The printer application's rules, apart from any server: darkness onto density, orientation
// onto a turn, errors onto the printer's state, lengths onto dots, who may do what,
// the devices a printer may be on, the state file as PAPPL's loader reads it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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
#include "tests/support/images.hpp"

namespace inkless::app {
namespace {

// The configured darkness and the job's request are added, kept within 0 to 100 and spread over 1
// to max_density. The expected values fit 1 + sum * (max_density - 1) / 100, rounded to the
// nearest: 24 on 1..5 is 1 + 0.96, so 2, and 88 is 1 + 3.52, so 5. Sums of 200 and -100 stop at
// the ends, 5 and 1.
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

// Turns are counted clockwise in degrees, so a quarter anticlockwise is 270 and the reverse
// landscape 90. No orientation given means no turn.
TEST(Orientation, LandscapeIsAQuarterAnticlockwise) {
    EXPECT_EQ(turn_of(IPP_ORIENT_PORTRAIT), 0);
    EXPECT_EQ(turn_of(IPP_ORIENT_LANDSCAPE), 270);
    EXPECT_EQ(turn_of(IPP_ORIENT_REVERSE_LANDSCAPE), 90);
    EXPECT_EQ(turn_of(IPP_ORIENT_REVERSE_PORTRAIT), 180);
    EXPECT_EQ(turn_of(IPP_ORIENT_NONE), 0);
}

// A mode that names its result wins over quality and default: bi-level is never dithered here,
// monochrome is even at draft. With an auto mode, either high quality or a monochrome default is
// enough to dither. With no mode at all the printer's default decides, so high quality does not
// dither on a bi-level default, and only an automatic default falls back to the quality.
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

// Lengths are in hundredths of a millimetre: 2540 is one inch, hence 203 dots at 203 dpi, and
// 20000 * 203 / 2540 is 1598.4, hence 1598. The last media name carries the end of the custom
// range, and its 200 mm must agree with longest_label_dots for each model.
TEST(Lengths, LongestLabelIsTheCustomRangesEnd) {
    EXPECT_EQ(dots_of(2540, 203), 203);
    EXPECT_EQ(dots_of(20000, 203), 1598);  // 200 mm
    for (const Model& m : models()) {
        EXPECT_EQ(longest_label_dots(m), 1598) << m.name;
        const auto media = media_of(m);
        // Stops the test before front() and back(), which are undefined on an empty list.
        ASSERT_GE(media.size(), 3u) << m.name;
        // The order of the list matters: the custom maximum comes last and an ordinary label size
        // first. A model whose head is not 384 dots wide is expected to have the narrow 15 mm
        // range.
        EXPECT_EQ(media.back(),
                  m.printhead_width == 384 ? "custom_max_50x200mm" : "custom_max_15x200mm");
        EXPECT_EQ(media.front(),
                  m.printhead_width == 384 ? "om_40x30_40x30mm" : "om_12x40_12x40mm");
    }
}

// The two answers are independent. A stopped print gives the printer no fault to show but still
// spoils the link, while an error reply is shown as a fault and leaves the link usable, since the
// printer did answer. A bad image does neither: it is the document's fault, not the printer's.
TEST(Faults, LinkFaultsAreOfflineAndSpoilTheLink) {
    const std::system_error hung_up(std::make_error_code(std::errc::io_error), "hung up");
    struct Case {
        // A reference, so that what() and the exception's own type are kept. The temporaries in
        // the list live as long as the array because they are bound in its brace initialiser; a
        // Case copied out to outlive the array would refer to a dead exception.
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
    // O_NOCTTY keeps the terminal from becoming the test process's controlling one. The other end
    // can be opened only after grantpt and unlockpt, so the path is set last and stays empty if a
    // step fails; users check for that. ptsname returns a shared buffer, which is copied at once.
    PseudoTerminal() : _master(::posix_openpt(O_RDWR | O_NOCTTY)) {
        if (_master >= 0 && ::grantpt(_master) == 0 && ::unlockpt(_master) == 0) {
            _path = ::ptsname(_master);
        }
    }
    // Closing the master ends the terminal, so path() is of use only while this object lives.
    ~PseudoTerminal() {
        if (_master >= 0) ::close(_master);
    }
    // A copy would close the same descriptor a second time, by then perhaps another file's.
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    const std::string& path() const { return _path; }

  private:
    // Negative when no terminal could be opened; owned by this object otherwise.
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

// The whole of a file; empty when it cannot be read.
std::string file_text(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A state file as PAPPL's own loader reads it at a start, through a system with this
// application's drivers and a printer on a pseudo-terminal: a job left printing ends aborted by
// the system, a held job stays held, a job made by Create-Job (saved without a format) is read
// back, a job whose document is gone ends aborted as one of its printer's history, a job line
// whose id, state or state reasons are no number, or that lacks a name, is passed over whatever
// its name holds and costs no other line, and a file read only in part is said once in the log
// and kept beside as it was.
TEST(StateFile, PapplsLoaderRestartsJobsAndKeepsDamagedFilesAside) {
    const PseudoTerminal pty;
    ASSERT_FALSE(pty.path().empty());
    add_device_schemes();
    const auto job = [](const std::string& name, const std::string& state,
                        const std::string& reasons) {
        return "Job id=\"3\" name=\"" + name + "\" username=\"u\" format=\"image/png\" state=\"" +
               state + "\" state_reasons=\"" + reasons + "\" created=\"1\"";
    };
    const auto number = [](auto value) { return std::to_string(static_cast<long long>(value)); };
    const std::string processing = number(IPP_JSTATE_PROCESSING);
    const std::string held = number(IPP_JSTATE_HELD);
    const std::string printing = number(PAPPL_JREASON_JOB_PRINTING);
    const std::string hold_until = number(PAPPL_JREASON_JOB_HOLD_UNTIL_SPECIFIED);
    const std::string passed = "passed over line 2: job ";
    const std::string no_number = " has an id, state or state reasons that are no number";
    struct Case {
        std::string lines;   // the printer's section after its first line
        ipp_jstate_t state;  // job 3's state once read; 0 when it is not read
        unsigned reasons;
        std::string damage;  // what the log says was lost; empty when the file is sound
        // Job 3's attribute file, left in the spool without its document, as a job waiting
        // for it leaves them; empty when there is none.
        std::string spooled = {};
    } cases[] = {
        // Names that hold what a search for attributes would find first.
        {job("x state_reasons=", processing, printing) + "\n</Printer>\n", IPP_JSTATE_ABORTED,
         PAPPL_JREASON_ABORTED_BY_SYSTEM, ""},
        {job("a\\\"b state=\\\"5\\\"", processing, "0") + "\n</Printer>\n", IPP_JSTATE_ABORTED,
         PAPPL_JREASON_ABORTED_BY_SYSTEM, ""},
        {job("</Printer> <Printer id=\\\"7\\\">", "9", "0") + "\n</Printer>\n",
         IPP_JSTATE_COMPLETED, 0, ""},
        // A held job stays held, whatever held it: its client's hold, or a time to come.
        {job("h", held, hold_until) + "\n</Printer>\n", IPP_JSTATE_HELD,
         PAPPL_JREASON_JOB_HOLD_UNTIL_SPECIFIED, ""},
        {job("h", held, hold_until) + " hold_until=\"4102444800\"\n</Printer>\n", IPP_JSTATE_HELD,
         PAPPL_JREASON_JOB_HOLD_UNTIL_SPECIFIED, ""},
        // A job made by Create-Job, its document not come: saved without a format, read back
        // ended for want of it, and so one of the history.
        {"Job id=\"3\" name=\"w\" username=\"u\" state=\"3\" created=\"1\"\n</Printer>\n",
         IPP_JSTATE_ABORTED, 0, "", "p00001j000000003-w.ipp"},
        {"Job id=\"3\" name=\"w\" username=\"u\" format=\"image/png\" state=\"3\" "
         "filename=\"/nonexistent/p00001j000000003-w.png\" created=\"1\"\n</Printer>\n",
         IPP_JSTATE_ABORTED, 0, "", "p00001j000000003-w.ipp"},
        // A line that cannot be read costs that line alone: the job after it is read.
        {"Job id=\"4\" username=\"u\" state=\"9\"\n" + job("a", "9", "0") + "\n</Printer>\n",
         IPP_JSTATE_COMPLETED, 0, "passed over line 2: a job that cannot be read"},
        // Values that are no number, or a line cut short: passed over and said.
        {job("a", "processing", "0") + "\n</Printer>\n", {}, 0, passed + "3" + no_number},
        {job("a", processing, "-1") + "\n</Printer>\n", {}, 0, passed + "3" + no_number},
        {job("a", processing, "99999999999999999999") + "\n</Printer>\n",
         {},
         0,
         passed + "3" + no_number},
        {"Job id=\"x\" state=\"5\"\n</Printer>\n", {}, 0, passed + "x" + no_number},
        {"Job id=\"3\" name=\"cut short\n</Printer>\n", {}, 0, passed + "3" + no_number},
        {"Job id=\"3\" name\n</Printer>\n", {}, 0, passed + "3" + no_number},
        {"Job id=\"\x01\" state=\"5\"\n</Printer>\n", {}, 0, passed + "\\001" + no_number},
        // A section cut short, and a printer whose driver is gone.
        {job("a", "9", "0") + "\n", IPP_JSTATE_COMPLETED, 0, "a section cut short"},
        {"</Printer>\n<Printer id=\"2\" name=\"gone\" did=\"\" uri=\"x\" driver=\"none\">\n"
         "</Printer>\n",
         {},
         0,
         "printers not read: gone"},
    };
    for (const Case& c : cases) {
        const inkless::testing::TempDir dir;
        const std::string file = (dir / "state.conf").string(), log = (dir / "log").string();
        const std::string text = "<Printer id=\"1\" name=\"p\" did=\"\" uri=\"inkless-serial://" +
                                 pty.path() + "\" driver=\"niimbot_d11\">\n" + c.lines;
        std::ofstream(file) << text;
        if (!c.spooled.empty()) std::ofstream(dir / c.spooled).flush();
        pappl_system_t* system =
            papplSystemCreate(PAPPL_SOPTIONS_MULTI_QUEUE, "rules", 0, nullptr, dir.path().c_str(),
                              log.c_str(), PAPPL_LOGLEVEL_INFO, nullptr, false);
        ASSERT_NE(system, nullptr);
        DriverList drivers;
        papplSystemSetPrinterDrivers(system, drivers.size(), drivers.data(), nullptr, nullptr,
                                     driver_callback, nullptr);
        EXPECT_TRUE(papplSystemLoadState(system, file.c_str())) << c.lines;
        pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, 1, nullptr);
        ASSERT_NE(printer, nullptr) << c.lines;
        pappl_job_t* read = papplPrinterFindJob(printer, 3);
        if (c.state == ipp_jstate_t{}) {
            EXPECT_EQ(read, nullptr) << c.lines;
        } else if (read == nullptr) {
            ADD_FAILURE() << "job 3 not read: " << c.lines;
        } else {
            EXPECT_EQ(papplJobGetState(read), c.state) << c.lines;
            EXPECT_EQ(static_cast<unsigned>(papplJobGetReasons(read)), c.reasons) << c.lines;
        }
        // An ended job is one of its printer's history (listed, and trimmed from it in turn).
        const bool ended = c.state >= IPP_JSTATE_CANCELED;
        EXPECT_EQ(papplPrinterGetNumberOfCompletedJobs(printer), ended ? 1 : 0) << c.lines;
        papplSystemDelete(system);
        const std::string said = file_text(log);
        if (c.damage.empty()) {
            EXPECT_EQ(said.find("is damaged"), std::string::npos) << said;
        } else {
            const std::string line =
                "The state file " + file + " is damaged (" + c.damage + "); it is kept as ";
            const auto at = said.find(line);
            ASSERT_NE(at, std::string::npos) << c.lines << "\n" << said;
            const auto aside =
                said.substr(at + line.size(), said.find(".\n", at) - at - line.size());
            EXPECT_EQ(file_text(aside), text) << aside;
        }
    }
}

// Raster headers a client may send, read before anything is allocated: widths that wrap 32 bits,
// sizes of nothing or of more than any label, bits and bytes that disagree, resolutions of 0.
TEST(RasterPages, HostileHeadersAreRefusedWithTheirReason) {
    // Starts from zeroes and sets just the fields these cases are about. The bytes a line are
    // given and not worked out, so that a case can make them disagree with the width and the bits.
    const auto header = [](unsigned width, unsigned height, unsigned bits, unsigned bytes) {
        cups_page_header2_t h{};
        h.cupsWidth = width;
        h.cupsHeight = height;
        h.cupsBitsPerPixel = h.cupsBitsPerColor = bits;
        h.cupsBytesPerLine = bytes;
        h.HWResolution[0] = h.HWResolution[1] = 203;
        return h;
    };
    // value() throws for a name that is not known, which fails the test at once. The two models
    // differ in their widest label, 400 dots against 120, as the expected messages show.
    const Model b21 = find_model("b21").value(), d11 = find_model("d11").value();
    struct Case {
        const char* name;
        cups_page_header2_t header;
        Model model;
        const char* fault;  // nullptr: printed
    };
    // Changes the second resolution only and leaves the first at 203, so a check of the first
    // alone would let these headers through. 0x80000000 is 2147483648, which turns negative when
    // held in a signed 32-bit number.
    auto at_dpi = [&](unsigned dpi) {
        auto h = header(320, 240, 8, 320);
        h.HWResolution[1] = dpi;
        return h;
    };
    // Apart from the field under test the headers are consistent, so that one rule alone can
    // refuse them: four bits come with 320 * 4 / 8 = 160 bytes. In 32 bits 0x20000001 * 8 wraps to
    // 8 bits, which is the 1 byte a line declared, so only the width gives that page away.
    // 0x80000001 is also negative as a signed number and would pass as narrow. The widths 120 and
    // 121 and the length 1599 stand at or just past a limit.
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
        // Both sides turn no fault into the word printed, because a null pointer cannot be
        // compared as a string.
        EXPECT_EQ(fault.value_or("printed"), c.fault ? c.fault : "printed") << c.name;
    }
}

}  // namespace
}  // namespace inkless::app
