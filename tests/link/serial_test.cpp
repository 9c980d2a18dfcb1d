// The serial link over a real pseudo-terminal: line settings, the 0.5 s read, the 1024-byte
// cap, large writes, the port lock and a pulled cable.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "inkless/inkless.hpp"

namespace inkless {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The far end of the line: the pseudo-terminal's master side.
class Pty : public ::testing::Test {
  protected:
    // The master must be granted and unlocked before its other side can be opened. O_NOCTTY keeps
    // the terminal from becoming the test program's own.
    void SetUp() override {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        // ptsname returns a pointer to storage that a later call may overwrite; the string keeps a
        // copy.
        path = ::ptsname(master);
    }
    void TearDown() override {
        if (master >= 0) ::close(master);
    }
    // A failed assertion here returns from this helper only; the calling test is marked failed but
    // runs on.
    void send(const Bytes& bytes) {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    int master = -1;
    std::string path;
};

TEST_F(Pty, LineSettingsAreRaw115200EightNOneWithoutFlowControl) {
    SerialTransport link(path);
    // Line settings belong to the terminal, not to a descriptor, so a second open sees what the
    // link has set. It must happen while the link is alive, as the link puts the old settings back
    // when it goes.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios tty{};
    ASSERT_EQ(::tcgetattr(fd, &tty), 0);
    ::close(fd);
    EXPECT_EQ(::cfgetispeed(&tty), B115200);
    EXPECT_EQ(::cfgetospeed(&tty), B115200);
    EXPECT_EQ(tty.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // All three clear means no parity, one stop bit and no hardware flow control.
    EXPECT_EQ(tty.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    // CLOCAL ignores the modem control lines, and CREAD turns the receiver on.
    EXPECT_EQ(tty.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    // Any of these flags would let the terminal act on, change or drop incoming bytes: XON/XOFF
    // characters, carriage returns, newlines or the eighth bit.
    EXPECT_EQ(tty.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(tty.c_oflag & OPOST, 0u);
    EXPECT_EQ(tty.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
}

TEST_F(Pty, EveryByteValuePassesUnchangedBothWays) {
    SerialTransport link(path);
    // The 256 values include those a cooked terminal acts on, such as 0x03 (interrupt), 0x0D
    // (carriage return) and 0x11 and 0x13 (flow control).
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    send(all);
    EXPECT_EQ(link.read(256), all);
    EXPECT_EQ(link.write(all), 256u);
    Bytes got(256);
    std::size_t n = 0;
    // The master may give the bytes in several pieces, so reading goes on until all 256 are there.
    while (n < 256) {
        ssize_t r = ::read(master, got.data() + n, 256 - n);
        ASSERT_GT(r, 0);
        n += static_cast<std::size_t>(r);
    }
    EXPECT_EQ(got, all);
}

TEST_F(Pty, InputPendingAtOpenIsDiscarded) {
    // Sent before the link exists, as a stale answer to some earlier program would be; it must not
    // be taken for a reply.
    send({0x01, 0x02, 0x03});
    SerialTransport link(path);
    EXPECT_TRUE(link.read(16).empty());
}

TEST_F(Pty, ReadWithNothingArrivingWaitsAboutHalfASecond) {
    SerialTransport link(path);
    auto start = Clock::now();
    EXPECT_TRUE(link.read(1024).empty());
    EXPECT_GE(seconds_since(start), 0.45);
    EXPECT_LT(seconds_since(start), 1.0);
}

TEST_F(Pty, ReadReturnsWhatArrivedWithinTheLimit) {
    SerialTransport link(path);
    send({0x55, 0x55, 0x31});
    auto start = Clock::now();
    EXPECT_EQ(link.read(1024), (Bytes{0x55, 0x55, 0x31}));
    // Three bytes are short of the 1024 asked for, so the default mode keeps waiting for more
    // until the limit.
    EXPECT_GE(seconds_since(start), 0.45) << "a short read waits out its limit";
}

TEST_F(Pty, ReadTakesAtMostTheLengthAskedAndLeavesTheRest) {
    SerialTransport link(path);
    Bytes burst(1500);
    for (std::size_t i = 0; i < burst.size(); ++i) burst[i] = static_cast<std::uint8_t>(i);
    send(burst);
    // Gives the whole burst time to reach the link's side, so that the length asked for is what
    // ends the first read.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto start = Clock::now();
    Bytes first = link.read(1024);
    EXPECT_LT(seconds_since(start), 0.4) << "a full read returns at once";
    ASSERT_EQ(first.size(), 1024u);
    Bytes rest = link.read(1024);
    // 1500 sent less the 1024 already read leaves 476.
    ASSERT_EQ(rest.size(), 476u);
    // The pattern repeats every 256 bytes, so the byte at index 1024 is 0; any other value means
    // bytes were lost or read twice at the cut.
    EXPECT_EQ(rest.front(), static_cast<std::uint8_t>(1024));
}

// Made to return what has arrived: a reply is handed over when it comes, not after the limit,
// while a silent line still costs the same 0.5 s and the length cap still holds.
TEST_F(Pty, ReadAsArrivedReturnsOnceBytesCome) {
    SerialTransport link(path, SerialTransport::ReadMode::as_arrived);
    std::thread later([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        send({0x55, 0x55, 0x31});
    });
    auto start = Clock::now();
    Bytes got = link.read(1024);
    // Taken before the join, so that the time the sender needs to finish is not counted.
    const double took = seconds_since(start);
    later.join();
    EXPECT_EQ(got, (Bytes{0x55, 0x55, 0x31}));
    // The lower bound sits just under the sender's 100 ms delay, the upper one below the 0.5 s
    // limit.
    EXPECT_GE(took, 0.08);
    EXPECT_LT(took, 0.35) << "waited out the limit with bytes in hand";
}

TEST_F(Pty, ReadAsArrivedWithNothingArrivingWaitsAboutHalfASecond) {
    SerialTransport link(path, SerialTransport::ReadMode::as_arrived);
    auto start = Clock::now();
    EXPECT_TRUE(link.read(1024).empty());
    EXPECT_GE(seconds_since(start), 0.45);
    EXPECT_LT(seconds_since(start), 1.0);
}

TEST_F(Pty, ReadAsArrivedTakesAtMostTheLengthAsked) {
    SerialTransport link(path, SerialTransport::ReadMode::as_arrived);
    send({1, 2, 3, 4, 5});
    // With all five bytes waiting, the first read can stop at three only because of the length
    // cap.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(link.read(3), (Bytes{1, 2, 3}));
    EXPECT_EQ(link.read(1024), (Bytes{4, 5}));
}

TEST_F(Pty, LargeWriteArrivesWhole) {
    SerialTransport link(path);
    Bytes big(200000);
    // 7 is odd, so i * 7 goes through all 256 byte values before it repeats, and a lost or shifted
    // stretch shows in the comparison.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
    Bytes got;
    // The line holds far less than 200000 bytes, so the write can finish only while something
    // reads the other end.
    std::thread reader([&] {
        std::uint8_t chunk[4096];
        while (got.size() < big.size()) {
            ssize_t r = ::read(master, chunk, sizeof chunk);
            if (r <= 0) break;
            got.insert(got.end(), chunk, chunk + r);
        }
    });
    EXPECT_EQ(link.write(big), big.size());
    reader.join();
    EXPECT_EQ(got, big);
}

// A full line that drains at 115200 baud: a frame is taken as soon as it fits, not once the
// whole buffer has gone out (which a terminal's readiness to write waits for).
TEST_F(Pty, WriteToAFullLineReturnsOnceTheFrameFits) {
    SerialTransport link(path);
    // Opened non-blocking so that the loop below ends with a failed write once the line is full,
    // instead of hanging there.
    int fill = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fill, 0);
    const Bytes block(256, 0x11);
    std::size_t queued = 0;
    for (ssize_t n; (n = ::write(fill, block.data(), block.size())) > 0;) {
        queued += static_cast<std::size_t>(n);
    }
    ::close(fill);
    // Makes sure there is a real backlog; on a nearly empty line the timing below would prove
    // nothing.
    ASSERT_GT(queued, 4096u);
    std::atomic<bool> done{false};
    std::thread line([&] {
        std::uint8_t chunk[64];
        while (!done) {
            pollfd pfd{master, POLLIN, 0};
            // The timeout lets the thread notice done on a quiet line; a plain blocking read could
            // hang once the backlog is gone, and the join with it.
            if (::poll(&pfd, 1, 100) <= 0) continue;
            if (::read(master, chunk, sizeof chunk) <= 0) break;
            // A byte takes ten bits on the line with its start and stop bits, so 64 bytes at
            // 115200 baud last 64 * 10,000,000 / 115200 = 5555 microseconds.
            std::this_thread::sleep_for(std::chrono::microseconds(64 * 10'000'000 / 115200));
        }
    });
    auto start = Clock::now();
    EXPECT_EQ(link.write(Bytes(25, 0x22)), 25u);
    const double took = seconds_since(start);
    // Set before the join, since the thread leaves its loop only on this flag or a failed read.
    done = true;
    line.join();
    EXPECT_LT(took, 0.4) << "waited for " << queued << " queued bytes to drain";
}

TEST_F(Pty, SecondOpenerIsRefusedAndFirstKeepsWorking) {
    SerialTransport first(path);
    try {
        // Both links are in one process, so the refusal has to work between two opens of the same
        // program, not just between programs.
        SerialTransport second(path);
        FAIL() << "second opener got the port";
    } catch (const std::system_error& e) {
        EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos) << e.what();
    }
    // The refused attempt must not have taken the first link's lock or upset its line.
    send({0x42});
    EXPECT_EQ(first.read(1), Bytes{0x42});
}

TEST_F(Pty, PortIsFreeAgainOnceTheLinkIsGone) {
    { SerialTransport first(path); }
    // Opens the same path again, which works only if the first link's destructor gave up the lock.
    EXPECT_NO_THROW(SerialTransport second(path));
}

TEST_F(Pty, PulledCableRaisesInsteadOfSpinning) {
    SerialTransport link(path);
    ::close(master);
    // Marks the master as closed, so TearDown does not close the number again.
    master = -1;
    auto start = Clock::now();
    try {
        link.read(1024);
        FAIL() << "read after the hang-up";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), EIO);
        EXPECT_EQ(std::string(e.what()), "port " + path + " hung up: Input/output error");
    }
    // Under the half-second limit: the hang-up ends the read at once.
    EXPECT_LT(seconds_since(start), 0.4);
}

// A printer switched off right after its last answer: the answer is handed over, and only the
// next read reports the hang-up.
TEST_F(Pty, AnswerBeforeAHangUpIsReadFirst) {
    // The answer comes after about 50 ms and the hang-up after about 200 ms, both inside one 0.5 s
    // read. That read therefore meets the hang-up with eight bytes in hand and must return them
    // rather than throw.
    SerialTransport link(path);
    std::thread printer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        send({0x55, 0x55, 0xF4, 0x01, 0x01, 0xF4, 0xAA, 0xAA});
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ::close(master);
        master = -1;
    });
    Bytes answer = link.read(1024);
    // The thread sets master to -1, which TearDown reads, so it has to be finished by then.
    printer.join();
    EXPECT_EQ(answer, (Bytes{0x55, 0x55, 0xF4, 0x01, 0x01, 0xF4, 0xAA, 0xAA}));
    EXPECT_THROW(link.read(1024), std::system_error);
}

TEST_F(Pty, PrinterThatStopsReadingFailsTheWriteAfterSomeSeconds) {
    SerialTransport link(path);
    const auto start = Clock::now();
    try {
        link.write(Bytes(1 << 20, 0x55));  // far more than the line holds; nobody reads it
        FAIL() << "written";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ETIMEDOUT);
        EXPECT_EQ(std::string(e.what()),
                  "printer stopped accepting data on port " + path + ": Connection timed out");
    }
    EXPECT_GT(seconds_since(start), 4.0);
    EXPECT_LT(seconds_since(start), 15.0);
}

TEST_F(Pty, TerminalGetsItsLineSettingsBack) {
    // Kept open throughout, so the same terminal can be asked before, during and after the link.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(fd, &before), 0);
    // Without this the check inside the block would pass even if the link changed nothing.
    ASSERT_NE(before.c_lflag & (ICANON | ECHO), 0u) << "a new terminal starts cooked";
    {
        SerialTransport link(path);
        termios during{};
        ASSERT_EQ(::tcgetattr(fd, &during), 0);
        EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
    }
    termios after{};
    ASSERT_EQ(::tcgetattr(fd, &after), 0);
    ::close(fd);
    // The four flag words are compared; speeds and control characters are not.
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
}

// Run in a child whose controlling terminal is a fresh pseudo-terminal: its own terminal, by
// name or as /dev/tty, is never taken for a printer.
TEST(Serial, OwnTerminalIsRefused) {
    int master = -1;
    // The child gets the new terminal as its standard input, output and error and as its
    // controlling terminal.
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Both names must be refused with the exact message for exit status 0; a link that opens,
        // or a different error, leaves the count short and the parent sees 1.
        int refused = 0;
        for (const std::string& port : {std::string("/dev/tty"), std::string(::ttyname(0))}) {
            try {
                SerialTransport link(port);
            } catch (const ArgumentError& e) {
                if (std::string(e.what()) ==
                    "port " + port + " is the terminal this program runs in, not a printer") {
                    ++refused;
                }
            } catch (...) {
            }
        }
        ::_exit(refused == 2 ? 0 : 1);
    }
    int status = 0;
    // Waited for before the master is closed: closing it first would hang up the child's terminal,
    // and the child could die of the signal instead of exiting.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Serial, MissingDeviceFailsWithThePlatformMessage) {
    // The first two look like a request for detection and a Bluetooth address, but this
    // constructor takes them as plain paths, so they fail as files that do not exist.
    for (const char* port : {"AUTO", "01:23:45:67:89:AB", "/dev/inkless-no-such-port"}) {
        try {
            SerialTransport link(port);
            FAIL() << port;
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), ENOENT) << port;
            EXPECT_NE(std::string(e.what()).find(port), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace inkless
