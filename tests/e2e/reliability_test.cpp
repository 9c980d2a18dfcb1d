// What a real printer, cable, file and user can throw at the command: each case ends with its
// exit status and a message, within a stated time, and never with a crash or a hang.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "tests/support/case_name.hpp"
#include "tests/support/images.hpp"
#include "tests/support/process.hpp"
#include "tests/support/test_access.hpp"

namespace inkless {
namespace {

using testing::VirtualPrinter;

// ---- The printer misbehaves at each request of a job ----

struct Fault {
    std::string name;
    std::vector<std::string> printer_args;
    // The whole output, with its newline: one more line on standard error fails the case.
    std::string message;  // standard error, exactly
    // Shorter than the 20 seconds after which the test gives up on the run, so a slow ending and a
    // hang fail at different checks.
    double limit_s;       // the run ends within this time
};

// Builds 22 cases: seven requests, each left unanswered, answered with an error and answered as
// unsupported, and one case of stray bytes before a reply. The silent cases are allowed 9 seconds
// and the others 6, since with silence the command has to wait before it can give up. A request
// added to the list gets all three faults.
std::vector<Fault> job_faults() {
    const std::vector<std::string> requests{"SET_LABEL_DENSITY", "SET_LABEL_TYPE", "START_PRINT",
                                            "START_PAGE_PRINT",  "SET_DIMENSION",  "END_PAGE_PRINT",
                                            "END_PRINT"};
    std::vector<Fault> faults;
    for (const auto& r : requests) {
        faults.push_back({"silent_" + r, {"--silent", r}, "no reply from printer\n", 9.0});
        faults.push_back({"error_" + r, {"--error", r}, "printer reported an error\n", 6.0});
        faults.push_back({"unsupported_" + r,
                          {"--unsupported", r},
                          "printer does not support the request\n",
                          6.0});
    }
    faults.push_back({"garbage_before_a_reply",
                      {"--garbage-before", "START_PRINT"},
                      "invalid frame received from printer\n",
                      6.0});
    return faults;
}

class PrinterFaults : public ::testing::TestWithParam<Fault> {};

// Prints a small label, 96 dots wide like the D11's printhead, so the image gives no reason for a
// refusal and the fault alone decides how the run ends.
TEST_P(PrinterFaults, EndWithExitOneAndAMessage) {
    const auto& f = GetParam();
    testing::TempDir dir;
    testing::save(testing::pattern(96, 30), dir / "label.png");
    VirtualPrinter printer(f.printer_args);
    auto result = testing::run({testing::cli_path(), "-m", "d11", "-d", "3", "-a", printer.port(),
                                "-i", (dir / "label.png").string()},
                               std::chrono::seconds(20));
    // Checked first, because the status and messages of a run that was cut off say nothing about
    // how the command handles the fault.
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, f.message);
    EXPECT_LT(result.seconds, f.limit_s);
}

INSTANTIATE_TEST_SUITE_P(Reliability, PrinterFaults, ::testing::ValuesIn(job_faults()),
                         testing::CaseName());

// A reply may arrive in several reads, and the command has to put it together instead of taking
// the first piece for a bad frame. The summary is checked too: all 30 rows of the image must have
// come through, as exit status 0 alone would not show a lost row.
TEST(Reliability, SplitRepliesStillPrint) {
    testing::TempDir dir;
    testing::save(testing::pattern(96, 30), dir / "label.png");
    VirtualPrinter printer({"--split-ms", "30"});
    auto result = testing::run({testing::cli_path(), "-m", "d11", "-d", "3", "-a", printer.port(),
                                "-i", (dir / "label.png").string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(printer.summary().find("30 rows received, 0 missing"), std::string::npos);
}

TEST(Reliability, CablePulledInTheRasterEndsTheRun) {
    testing::TempDir dir;
    // With 3000 rows and a hang-up after 100, most of the label is still to be sent, so the
    // failure falls among the rows and not in the requests that follow them.
    testing::save(testing::pattern(96, 3000), dir / "label.png");
    VirtualPrinter printer({"--hangup-after-rows", "100"});
    auto result = testing::run({testing::cli_path(), "-m", "d11", "-d", "3", "-a", printer.port(),
                                "-i", (dir / "label.png").string()},
                               std::chrono::seconds(20));
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 1);
    // Only the system's text for EIO is looked for, which leaves open the operation that meets the
    // closed port first.
    EXPECT_NE(result.err.find("Input/output error"), std::string::npos) << result.err;
    EXPECT_LT(result.seconds, 8.0);
}

// A printer that stops reading in the middle of the rows ends the run with a message, instead of
// leaving the command blocked in its write.
TEST(Reliability, PrinterThatStopsReadingEndsTheRun) {
    testing::TempDir dir;
    // After the stall 3900 wide rows remain, so that the data outgrows what the port can buffer
    // and a write really has to wait. A short label could fit in the buffer and would not test
    // this.
    testing::save(testing::pattern(384, 4000), dir / "label.png");
    VirtualPrinter printer({"--stall-after-rows", "100"});
    auto result = testing::run(
        {testing::cli_path(), "-a", printer.port(), "-i", (dir / "label.png").string()},
        std::chrono::seconds(60));
    // The run gets 60 seconds here, as the command must first notice that its writes make no
    // progress.
    ASSERT_FALSE(result.timed_out) << "hung";
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "printer stopped accepting data on port " + printer.port() +
                              ": Connection timed out\n");
}

TEST(Reliability, PrinterThatNeverFinishesCanBeStoppedAndLeavesThePortFree) {
    testing::TempDir dir;
    testing::save(testing::pattern(96, 10), dir / "label.png");
    // Keeps the print from being reported as finished for far longer than the test lasts, so the
    // command goes on asking.
    VirtualPrinter printer({"--busy", "100000"});
    // Started by hand, so that it can be stopped while it polls.
    const pid_t pid = testing::spawn({testing::cli_path(), "-m", "d11", "-a", printer.port(), "-i",
                                      (dir / "label.png").string()});
    // Time for the ten rows to be sent and the polling to begin. With a shorter sleep the signal
    // could arrive while the label is still being sent, which is not the case meant here.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs. The child's pid here would mean
    // that the command had already ended by itself, and the signal would then prove nothing.
    ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "still polling";
    ::kill(pid, SIGTERM);
    // Waits for the end and collects the child, so the port is tried only after the process is
    // gone. WIFSIGNALED then tells an end by the signal from an ordinary exit.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    // Nothing is left holding the port: another link opens it at once.
    EXPECT_NO_THROW(SerialTransport again(printer.port()));
}

TEST(Reliability, BluetoothPeerThatClosesEndsTheOperation) {
    // A local socket pair takes the place of the Bluetooth link, so no adapter is needed. The
    // client works on the first descriptor; the test closes only the second, which acts as the
    // printer going away.
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    PrinterClient client(TransportTestAccess::bluetooth_on(fds[0]));
    ::close(fds[1]);
    auto start = std::chrono::steady_clock::now();
    // The request cannot be written: the failure comes at once, with the system's words.
    try {
        // Closing the peer first makes the write itself fail, so no reply is ever waited for. Such
        // a write can also raise SIGPIPE, which by default ends the process; the exception can be
        // caught here only if the signal is held back.
        client.heartbeat();
        FAIL() << "heartbeat answered";
    } catch (const std::system_error& e) {
        // The number is checked besides the text, so callers can tell this failure by its code.
        EXPECT_EQ(e.code().value(), EPIPE);
        EXPECT_STREQ(e.what(), "could not write to Bluetooth link: Broken pipe");
    }
    // Half a second leaves no room for waiting on a reply: the error must come straight from the
    // write.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.5);
}

// ---- Bad command lines and bad files ----

struct BadInput {
    std::string name;
    std::vector<std::string> args;  // "{port}", "{dir}/…" expanded
    // 2 for errors found while the options are read, 1 for those met later, on opening the image
    // or the port.
    int status;
    std::string message;  // how a line of standard error starts, "{dir}" expanded
};

class BadInputs : public ::testing::TestWithParam<BadInput> {
  protected:
    // Makes the files once for all the cases, which only read them. A case that changed or removed
    // one would disturb those after it.
    static void SetUpTestSuite() {
        dir = new testing::TempDir();
        auto d = dir->path();
        // Creates the file and writes nothing, which gives an image of zero bytes.
        std::ofstream(d / "empty.png");
        std::ofstream(d / "text.png") << "not an image\n";
        std::ofstream(d / "script.svg") << "<svg xmlns='http://www.w3.org/2000/svg'/>";
        testing::save(testing::Pixels{1, 1, 1, {0}}, d / "one.png");
        // 1993 dots by 2 rows, one byte a dot, so the buffer has to hold 3986 bytes. The file is a
        // valid image and is refused for its width alone.
        testing::save(testing::Pixels{1993, 2, 1, std::vector<std::uint8_t>(1993 * 2, 255)},
                      d / "wide.png");
    }
    static void TearDownTestSuite() { delete dir; }
    // Static because googletest makes a new fixture object for each case, while the folder has to
    // last for the whole suite. It is null until SetUpTestSuite has run.
    static testing::TempDir* dir;
};
testing::TempDir* BadInputs::dir = nullptr;

TEST_P(BadInputs, EndWithAStatusAndAMessage) {
    VirtualPrinter printer;
    std::vector<std::string> argv{testing::cli_path()};
    for (auto arg : GetParam().args) {
        // "{port}" counts only as a whole argument, while "{dir}" may stand anywhere in one. Cases
        // without "{port}" still have a printer running, and it must stay untouched.
        if (arg == "{port}") arg = printer.port();
        if (auto at = arg.find("{dir}"); at != std::string::npos) {
            arg.replace(at, 5, dir->path().string());
        }
        argv.push_back(arg);
    }
    auto result = testing::run(argv, std::chrono::seconds(20));
    ASSERT_FALSE(result.timed_out) << "hung";
    EXPECT_EQ(result.status, GetParam().status) << result.err;
    std::string message = GetParam().message;
    if (auto at = message.find("{dir}"); at != std::string::npos) {
        message.replace(at, 5, dir->path().string());
    }
    // The newline put before both texts ties the match to the start of a line, the first line
    // included, so the usage lines that come before an error do not matter. On failure only 2000
    // characters are shown, as some cases pass arguments of 100000.
    EXPECT_NE(("\n" + result.err).find("\n" + message), std::string::npos)
        << "expected a line starting: " << message << "\nstandard error:\n"
        << result.err.substr(0, 2000);
    // Each case in the table below expects a status other than 0, so each is also held to sending
    // nothing.
    if (GetParam().status != 0) {
        EXPECT_TRUE(printer.received().empty());
    }
}

// Some cases are less plain than they look. In "-a -i FILE" the option -a takes "-i" as its value,
// so the complaint is about a missing --image. The density of twenty digits does not fit in 64
// bits and must still be reported as out of range. /dev/zero never ends, so it has to be refused
// by its kind before it is read, while /proc/self/status counts as a regular file and is refused
// for its content. A regular file given as the port can be opened, and fails only when terminal
// settings are applied.
INSTANTIATE_TEST_SUITE_P(
    Reliability, BadInputs,
    ::testing::Values(
        BadInput{"unknown_long_option",
                 {"--colour", "red", "-i", "{dir}/one.png"},
                 2,
                 "Error: The following arguments were not expected: red --colour"},
        BadInput{"unknown_short_option",
                 {"-x", "-i", "{dir}/one.png"},
                 2,
                 "Error: The following argument was not expected: -x"},
        BadInput{"missing_value_at_end",
                 {"-i"},
                 2,
                 "Error: --image: 1 required TEXT:PATH(readable) missing"},
        BadInput{"missing_value_before_option",
                 {"-a", "-i", "{dir}/one.png"},
                 2,
                 "Error: --image is required"},
        BadInput{"density_word",
                 {"-d", "five", "-i", "{dir}/one.png"},
                 2,
                 "Error: --density: Value five not in range 1 to 5"},
        BadInput{"density_huge",
                 {"-d", "99999999999999999999", "-i", "{dir}/one.png"},
                 2,
                 "Error: --density: Value 99999999999999999999 not in range 1 to 5"},
        BadInput{"density_negative",
                 {"-d", "-3", "-i", "{dir}/one.png"},
                 2,
                 "Error: --density: Value -3 not in range 1 to 5"},
        BadInput{"model_with_odd_characters",
                 {"-m", "b2\x01\xff", "-i", "{dir}/one.png"},
                 2,
                 "Error: --model: b2\x01\xff not in"},
        BadInput{"very_long_model",
                 {"-m", std::string(100000, 'b'), "-i", "{dir}/one.png"},
                 2,
                 "Error: --model: bbbb"},
        BadInput{"very_long_image_path",
                 {"-i", std::string(100000, 'a')},
                 2,
                 "Error: --image: Path cannot be reached: aaaa"},
        BadInput{"very_long_addr",
                 {"-a", std::string(5000, '/'), "-i", "{dir}/one.png"},
                 1,
                 "could not open port ////"},
        BadInput{"bluetooth_odd_characters",
                 {"-c", "bluetooth", "-a", "\xc3\xa9:\n", "-i", "{dir}/one.png"},
                 1,
                 "Bad MAC address"},
        BadInput{"directory", {"-a", "{port}", "-i", "{dir}"}, 1, "{dir}: is a directory"},
        BadInput{"device",
                 {"-a", "{port}", "-i", "/dev/zero"},
                 1,
                 "/dev/zero: not a regular file or a pipe"},
        BadInput{"proc_file",
                 {"-a", "{port}", "-i", "/proc/self/status"},
                 1,
                 "/proc/self/status: not a raster image format that inkless reads"},
        BadInput{"empty_file",
                 {"-a", "{port}", "-i", "{dir}/empty.png"},
                 1,
                 "{dir}/empty.png: not a raster image format that inkless reads"},
        BadInput{"text_file",
                 {"-a", "{port}", "-i", "{dir}/text.png"},
                 1,
                 "{dir}/text.png: not a raster image format that inkless reads"},
        BadInput{"svg_is_no_raster",
                 {"-a", "{port}", "-i", "{dir}/script.svg"},
                 1,
                 "{dir}/script.svg: not a raster image format that inkless reads"},
        BadInput{"too_wide_for_any_label",
                 {"-a", "{port}", "-i", "{dir}/wide.png"},
                 1,
                 "Image width too big for B21"},
        BadInput{"port_is_a_regular_file",
                 {"-a", "{dir}/one.png", "-i", "{dir}/one.png"},
                 1,
                 "could not configure port {dir}/one.png: Inappropriate ioctl for device"}),
    testing::CaseName());

// The command as a user without privileges: root may read every file. setpriv comes with
// util-linux, on every Debian machine.
std::vector<std::string> unprivileged(std::vector<std::string> argv) {
    if (::geteuid() != 0) return argv;
    // The supplementary groups are dropped too, because one of root's groups could still give
    // access to a file. The "--" ends setpriv's own options, so those that follow, such as -i, go
    // to the command.
    std::vector<std::string> as_nobody{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                       "--clear-groups", "--"};
    as_nobody.insert(as_nobody.end(), argv.begin(), argv.end());
    return as_nobody;
}

TEST(Reliability, ImagesTheUserMayNotReadAreRefusedSayingWhy) {
    // A trial run that needs no image. If the program itself cannot be started by that user, the
    // checks below would fail for a reason that has nothing to do with images, so the test is
    // skipped.
    if (testing::run(unprivileged({testing::cli_path(), "--version"})).status != 0) {
        GTEST_SKIP() << "the build tree is out of an unprivileged user's reach";
    }
    // The folder is opened for everyone to read and enter, so that a refusal can come only from
    // what is placed inside it.
    testing::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    // The content is written before the permissions are taken away, since the file could not be
    // opened for writing afterwards.
    std::ofstream(dir / "locked.png") << "x";
    ::chmod((dir / "locked.png").c_str(), 0);
    std::filesystem::create_directory(dir / "private");
    std::ofstream(dir / "private" / "label.png") << "x";
    ::chmod((dir / "private").c_str(), 0700);

    auto unreadable =
        testing::run(unprivileged({testing::cli_path(), "-i", (dir / "locked.png").string()}));
    // An unreadable image counts as a command-line error, found while the options are checked,
    // hence 2 and not the 1 of a file that opens but holds no image.
    EXPECT_EQ(unreadable.status, 2);
    EXPECT_NE(unreadable.err.find("Error: --image: Path is not readable: " +
                                  (dir / "locked.png").string()),
              std::string::npos)
        << unreadable.err;

    // The file exists; the folder on its way may not be entered.
    const std::string hidden = (dir / "private" / "label.png").string();
    auto unreachable = testing::run(unprivileged({testing::cli_path(), "-i", hidden}));
    EXPECT_EQ(unreachable.status, 2);
    EXPECT_NE(unreachable.err.find("Error: --image: Path cannot be reached: " + hidden +
                                   ": Permission denied"),
              std::string::npos)
        << unreachable.err;
}

// ---- Images at the edges, through the command on a d11 (96 dots) ----

TEST(Reliability, OnePixelPrints) {
    testing::TempDir dir;
    testing::save(testing::Pixels{1, 1, 1, {0}}, dir / "one.png");
    VirtualPrinter printer;
    auto result = testing::run(
        {testing::cli_path(), "-m", "d11", "-a", printer.port(), "-i", (dir / "one.png").string()});
    EXPECT_EQ(result.status, 0);
    // Five requests before the rows, one row and two after it, the same sum as for the tallest
    // label below.
    EXPECT_EQ(printer.received().size(), 8u);
}

TEST(Reliability, TallestLabelPrintsAndOneRowMoreIsRefusedAtTheDimensions) {
    testing::TempDir dir;
    // 65535 is the largest number that 16 bits can hold, and the next one would wrap to 0 if it
    // were not refused. Each pass overwrites the image and starts a new printer, so the requests
    // counted belong to that pass alone.
    for (int rows : {65535, 65536}) {
        // Eight dots a row, one byte each: 524,280 bytes for 65535 rows. The narrow image keeps
        // the test small while its height reaches the limit.
        testing::save(testing::Pixels{8, rows, 1, std::vector<std::uint8_t>(8u * rows, 255)},
                      dir / "tall.png");
        VirtualPrinter printer;
        auto result = testing::run({testing::cli_path(), "-m", "d11", "-d", "3", "-a",
                                    printer.port(), "-i", (dir / "tall.png").string()},
                                   std::chrono::seconds(60));
        ASSERT_FALSE(result.timed_out);
        if (rows == 65535) {
            EXPECT_EQ(result.status, 0) << result.err;
            // All the rows are alike, yet each is expected as a request of its own: 5 + 65535 + 2
            // = 65542.
            EXPECT_EQ(printer.received().size(), 5u + 65535u + 2u);
        } else {
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, "dimensions must be 0 to 65535\n");
            // The height is checked when the dimension request, the fifth, is about to be made.
            // The four before it have already gone out, so this refusal comes after the job was
            // started, unlike those for bad files, which send nothing.
            EXPECT_EQ(printer.received().size(), 4u) << "refused before the dimension request";
        }
    }
}

}  // namespace
}  // namespace inkless
