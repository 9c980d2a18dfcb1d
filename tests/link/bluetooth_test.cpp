// The Bluetooth link: the address check, the constructor's platform error, and reads and writes
// over a socket pair standing in for the RFCOMM connection.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "tests/support/test_access.hpp"

namespace inkless {
namespace {

using Clock = std::chrono::steady_clock;

struct AddressCase {
    const char* text;
    bool is_address;
};

// The false rows keep close to the right shape so that a loose check shows: "1:23:45:67:89:AB:"
// has the right 17 characters but its colons are one place off, and "01:23:45:67:89:AG" differs
// from a good address by one letter that is no hex digit.
const AddressCase kAddresses[] = {
    {"01:23:45:67:89:AB", true},
    {"01:23:45:67:89:ab", true},
    {"", false},
    {"auto", false},
    {"01-23-45-67-89-AB", false},
    {" 01:23:45:67:89:AB", false},
    {"01:23:45:67:89:AB ", false},
    {"01:23:45:67:89", false},
    {"01:23:45:67:89:ABC", false},
    {"0123:45:67:89:AB:C", false},
    {"01:23:45:67:89:AG", false},
    {"1:23:45:67:89:AB:", false},
    {"/dev/rfcomm0", false},
    {"01:23:45:67:89:AB\n", false},
};

TEST(Bluetooth, AddressCheckTakesSixPairsOfHexDigits) {
    for (const auto& c : kAddresses) {
        EXPECT_EQ(BluetoothTransport::is_address(c.text), c.is_address) << '"' << c.text << '"';
    }
}

TEST(Bluetooth, MalformedAddressesAreRefusedBeforeAnySocket) {
    for (const auto& c : kAddresses) {
        // A well-formed address would go on to a real connection attempt, which the next test
        // covers.
        if (c.is_address) continue;
        EXPECT_THROW(BluetoothTransport link(c.text), ArgumentError) << '"' << c.text << '"';
    }
}

TEST(Bluetooth, WellFormedAddressReachesThePlatform) {
    // No printer answers at this address: the socket is refused (no Bluetooth here), or the
    // connection fails; either way with the system's own words.
    for (const char* address : {"01:23:45:67:89:AB", "01:23:45:67:89:ab"}) {
        try {
            BluetoothTransport link(address);
            // Recorded without leaving the test, so the second address is still tried.
            ADD_FAILURE() << "connected to " << address;
        } catch (const std::system_error& e) {
            // std::system_error ends its text with ": " and the message of its code, so the
            // expected tail is rebuilt from the same code and no particular errno is assumed.
            const std::string reason = std::string(": ") + std::strerror(e.code().value());
            const std::string what = e.what();
            EXPECT_TRUE(what == "could not create Bluetooth socket" + reason ||
                        what == std::string("could not connect to ") + address + reason)
                << what;
        }
    }
}

// A connected pair of local stream sockets: the link works on one end, the test plays the printer
// on the other.
class SocketPair : public ::testing::Test {
  protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        link = TransportTestAccess::bluetooth_on(fds[0]);
        peer = fds[1];
    }
    void TearDown() override {
        // A test that closes the peer itself sets it to -1, so the descriptor is not closed a
        // second time here.
        if (peer >= 0) ::close(peer);
    }
    std::unique_ptr<BluetoothTransport> link;
    int peer = -1;
};

TEST_F(SocketPair, WriteSendsTheFrameUnchanged) {
    Bytes frame{0x55, 0x55, 0x21, 0x01, 0x03, 0x23, 0xAA, 0xAA, 0x00};
    EXPECT_EQ(link->write(frame), 9u);
    Bytes got(9);
    // MSG_WAITALL holds the call until all nine bytes are in, since a stream may hand them over in
    // pieces.
    ASSERT_EQ(::recv(peer, got.data(), 9, MSG_WAITALL), 9);
    EXPECT_EQ(got, frame);
}

TEST_F(SocketPair, ReadReturnsWhatIsAvailableUpToLength) {
    Bytes sent{1, 2, 3, 4, 5};
    ASSERT_EQ(::send(peer, sent.data(), sent.size(), 0), 5);
    EXPECT_EQ(link->read(3), (Bytes{1, 2, 3}));
    // The two bytes the capped read left behind must still be in the socket, in order.
    EXPECT_EQ(link->read(1024), (Bytes{4, 5}));
}

TEST_F(SocketPair, SilentPeerGivesAnEmptyReadAfterHalfASecond) {
    auto start = Clock::now();
    EXPECT_TRUE(link->read(1024).empty());
    double s = std::chrono::duration<double>(Clock::now() - start).count();
    // Slightly under the half second, to allow for timer rounding; the upper bound leaves room for
    // a busy machine.
    EXPECT_GE(s, 0.45);
    EXPECT_LT(s, 1.0);
}

TEST_F(SocketPair, EndOfConnectionGivesEmptyReadsAtOnce) {
    ::close(peer);
    peer = -1;
    auto start = Clock::now();
    EXPECT_TRUE(link->read(1024).empty());
    EXPECT_TRUE(link->read(1024).empty());
    // Both reads together stay well under one half-second wait, so neither can have waited for
    // data.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 0.2);
}

TEST_F(SocketPair, WriteToAClosedPeerRaises) {
    ::close(peer);
    peer = -1;
    // Writing to a closed stream socket raises SIGPIPE by default, which would end the whole test
    // program; the link has to get the failure as an error instead for this to pass.
    EXPECT_THROW(link->write(Bytes(8, 0x55)), std::system_error);
}

TEST_F(SocketPair, PeerThatStopsReadingFailsTheWriteAfterSomeSeconds) {
    const auto start = Clock::now();
    try {
        link->write(Bytes(16 << 20, 0x55));  // far more than the socket holds; nobody reads it
        FAIL() << "written";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ETIMEDOUT);
        EXPECT_STREQ(e.what(),
                     "printer stopped accepting data over Bluetooth: Connection timed out");
    }
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GT(s, 4.0);
    EXPECT_LT(s, 15.0);
}

TEST_F(SocketPair, LargeWriteArrivesWhole) {
    Bytes big(1 << 20, 0xA5);
    Bytes got;
    // The megabyte has to be drained while it is being written, or the write would stall on a full
    // socket.
    std::thread reader([&] {
        std::uint8_t chunk[65536];
        while (got.size() < big.size()) {
            ssize_t r = ::recv(peer, chunk, sizeof chunk, 0);
            // An end or error stops the loop, so the join returns and the size check reports the
            // shortfall.
            if (r <= 0) break;
            got.insert(got.end(), chunk, chunk + r);
        }
    });
    EXPECT_EQ(link->write(big), big.size());
    // The thread fills got without a lock, so it may be looked at only after the join.
    reader.join();
    EXPECT_EQ(got.size(), big.size());
}

}  // namespace
}  // namespace inkless
