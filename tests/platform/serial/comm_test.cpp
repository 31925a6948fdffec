#include "platform/serial/comm.h"

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <numeric>
#include <thread>

#include <gtest/gtest.h>

#include "platform/serial/receive_buffer.h"
#include "support/pty_pair.h"

namespace korvalin::platform::serial {
namespace {

using namespace std::chrono_literals;
using testing::PtyPair;
using testing::ScopedEnv;

TEST(ModeString, ParsesTheTransportsModeStringsStrictly) {
    struct Case {
        const char* mode;
        bool ok;
        LineSettings line;
    };
    const Case cases[] = {
        {"COM1:9600,n,8,1", true, {9600, Parity::None, 8, 1}},
        {"COM12:4800,e,7,1", true, {4800, Parity::Even, 7, 1}},
        {"com3:2400,O,7,2", true, {2400, Parity::Odd, 7, 2}},
        {"COM99:115200,m,5,1", true, {115200, Parity::Mark, 5, 1}},
        {"COM2:14400,s,6,2", true, {14400, Parity::Space, 6, 2}},
        {"COM1:9600,n,8,0", true, {9600, Parity::None, 8, 1}},  // stop bits never filled in
        {"COM1:9600.00,n,8.0,1.0", true, {9600, Parity::None, 8, 1}},
        {"COM1:9601,n,8,1", false, {}},
        {"COM1:0,n,8,1", false, {}},
        {"COM1:9600,x,8,1", false, {}},
        {"COM1:9600,,8,1", false, {}},
        {"COM1:9600,ne,8,1", false, {}},
        {"COM1:9600,n,4,1", false, {}},
        {"COM1:9600,n,9,1", false, {}},
        {"COM1:9600,n,8,3", false, {}},
        {"COM1:9600,n,8,1.5", false, {}},
        {"COM1:9600,n,8,-1", false, {}},
        {"COM1:9600,n,8", false, {}},
        {"COM1:9600,n,8,1,x", false, {}},
        {"COM1: 9600,n,8,1", false, {}},
        {"COM1:9600,n,8,1 ", false, {}},
        {"9600,n,8,1", false, {}},
        {"\\\\.\\COM10:9600,n,8,1", false, {}},
        {"COM0:9600,n,8,1", false, {}},
        {"COM**:9600,n,8,1", false, {}},
        {"COM1:-9600,n,8,1", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        CommConfig config;
        EXPECT_EQ(parseModeString(c.mode, config), c.ok) << c.mode;
        if (c.ok) {
            EXPECT_EQ(config.line, c.line) << c.mode;
        }
    }
}

TEST(ReceiveBuffer, KeepsTheOldestBytesInOrderAcrossTheWrap) {
    ReceiveBuffer b;
    std::string first(1500, 'a');
    EXPECT_EQ(b.put(first.data(), first.size()), 1500u);
    char out[ReceiveBuffer::kCapacity];
    EXPECT_EQ(b.take(out, 1000), 1000u);
    std::string second(2000, '\0');
    std::iota(second.begin(), second.end(), 0);
    // 500 waiting: room for 1548 of the 2000; the rest is refused, nothing overwritten.
    EXPECT_EQ(b.put(second.data(), second.size()), 1548u);
    EXPECT_EQ(b.waiting(), 2048u);
    EXPECT_EQ(b.put("z", 1), 0u);
    EXPECT_EQ(b.take(out, sizeof out), 2048u);
    EXPECT_EQ(std::string(out, 500), std::string(500, 'a'));
    EXPECT_EQ(std::string(out + 500, 1548), second.substr(0, 1548));
    EXPECT_EQ(b.take(out, sizeof out), 0u);
}

TEST(ReceiveBuffer, AFullBufferWakesTheWaiterWhenReadOrStopped) {
    ReceiveBuffer b;
    std::string full(ReceiveBuffer::kCapacity, 'x');
    b.put(full.data(), full.size());
    std::size_t room = 99;
    std::thread waiter([&] { room = b.waitForRoom(); });
    char out[10];
    b.take(out, 10);
    waiter.join();
    EXPECT_EQ(room, 10u);
    b.put(full.data(), 10);
    std::thread stopped([&] { room = b.waitForRoom(); });
    b.stop();
    stopped.join();
    EXPECT_EQ(room, 0u);
}

// The real calls over a pseudo-terminal that the COM mapping's environment entry points
// COM7 at; the test plays the scale on the master side.
class LinuxCommTest : public ::testing::Test {
protected:
    PtyPair pty;
    ScopedEnv com7{"KORVALIN_COM7", pty.slavePath()};
    CommPorts& ports = linuxCommPorts();

    // Reads until n bytes came (the reader thread delivers them a little later).
    std::string readUntil(long h, std::size_t n, std::size_t chunk) {
        std::string got;
        auto deadline = std::chrono::steady_clock::now() + 3s;
        while (got.size() < n && std::chrono::steady_clock::now() < deadline) {
            std::string buf(chunk, ' ');
            long c = ports.READCOMM(h, buf);
            if (c < 0) break;
            got += buf.substr(0, static_cast<std::size_t>(c));
            if (c == 0) std::this_thread::sleep_for(1ms);
        }
        return got;
    }
};

TEST_F(LinuxCommTest, OpensConfiguresWritesAndReadsInArrivalOrder) {
    long h = ports.OPENCOMM("COM7", 1024, 256);
    ASSERT_GT(h, 0);
    EXPECT_EQ(ports.FLUSHCOMM(h, 0), 0);
    CommConfig config;
    ASSERT_TRUE(ports.BUILDCOMMDCB("COM7:4800,e,7,2", config));
    EXPECT_TRUE(ports.SETCOMMSTATE(h, config));
    EXPECT_EQ(ports.WRITECOMM(h, std::string("\x05P\0Q", 4)), 4);
    EXPECT_EQ(pty.read(4), std::string("\x05P\0Q", 4));

    pty.write(std::string("AB\0CDEF", 7));
    // A read never takes more than its text holds, and leaves the text's length alone.
    EXPECT_EQ(readUntil(h, 7, 3), std::string("AB\0CDEF", 7));
    std::string buf = "....";
    EXPECT_EQ(ports.READCOMM(h, buf), 0);
    EXPECT_EQ(buf, "....");
    ports.CLOSECOMM(h);
}

TEST_F(LinuxCommTest, TheSettingsReachTheDevice) {
    long h = ports.OPENCOMM("COM7", 1024, 256);
    ASSERT_GT(h, 0);
    for (const char* mode : {"COM7:2400,n,8,2", "COM7:14400,n,8,1", "COM7:56000,o,8,1"}) {
        CommConfig config;
        ASSERT_TRUE(ports.BUILDCOMMDCB(mode, config)) << mode;
        EXPECT_TRUE(ports.SETCOMMSTATE(h, config)) << mode;
    }
    // A pty keeps baud and stop bits (not data bits or parity), enough to see the apply.
    CommConfig config;
    ASSERT_TRUE(ports.BUILDCOMMDCB("COM7:2400,n,8,2", config));
    ASSERT_TRUE(ports.SETCOMMSTATE(h, config));
    termios t{};
    ASSERT_EQ(::tcgetattr(pty.master(), &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), B2400);
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    ports.CLOSECOMM(h);
}

TEST_F(LinuxCommTest, APortIsHeldExclusivelyUntilClosed) {
    long h = ports.OPENCOMM("COM7", 1024, 256);
    ASSERT_GT(h, 0);
    EXPECT_EQ(ports.OPENCOMM("COM7", 1024, 256), 0);
    ports.CLOSECOMM(h);
    long again = ports.OPENCOMM("COM7", 1024, 256);
    EXPECT_GT(again, 0);
    ports.CLOSECOMM(again);
}

TEST_F(LinuxCommTest, ClosingDropsUnreadBytes) {
    long h = ports.OPENCOMM("COM7", 1024, 256);
    ASSERT_GT(h, 0);
    pty.write("stale");
    EXPECT_EQ(readUntil(h, 1, 1), "s");
    ports.CLOSECOMM(h);
    std::string buf(8, ' ');
    EXPECT_LT(ports.READCOMM(h, buf), 0) << "the handle is gone";
    long again = ports.OPENCOMM("COM7", 1024, 256);
    ASSERT_GT(again, 0);
    pty.write("new");
    EXPECT_EQ(readUntil(again, 3, 16), "new");
    ports.CLOSECOMM(again);
}

TEST_F(LinuxCommTest, PastFullBufferNothingIsOverwrittenAndOrderHolds) {
    long h = ports.OPENCOMM("COM7", 1024, 256);
    ASSERT_GT(h, 0);
    CommConfig config;
    ASSERT_TRUE(ports.BUILDCOMMDCB("COM7:9600,n,8,1", config));
    ASSERT_TRUE(ports.SETCOMMSTATE(h, config));
    std::string sent(3000, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>('A' + i % 23);
    pty.write(sent);
    // Let the reader fill the ring, then take it whole: the oldest 2048 bytes.
    std::this_thread::sleep_for(200ms);
    std::string buf(4096, ' ');
    EXPECT_EQ(ports.READCOMM(h, buf), 2048);
    EXPECT_EQ(buf.substr(0, 2048), sent.substr(0, 2048));
    EXPECT_EQ(readUntil(h, 952, 4096), sent.substr(2048));
    ports.CLOSECOMM(h);
}

TEST_F(LinuxCommTest, NamesWithoutADeviceFailAtOpening) {
    ScopedEnv com8{"KORVALIN_COM8", "/nonexistent/tty"};
    ScopedEnv com9{"KORVALIN_COM9", "/dev/null"};
    EXPECT_EQ(ports.OPENCOMM("COM8", 1024, 256), 0);
    EXPECT_EQ(ports.OPENCOMM("COM9", 1024, 256), 0) << "not a tty";
    EXPECT_EQ(ports.OPENCOMM("\\\\.\\COM**", 1024, 256), 0);
    EXPECT_EQ(ports.OPENCOMM("\\\\.\\COM-5", 1024, 256), 0);
    EXPECT_EQ(ports.FLUSHCOMM(12345, 0), -1);
    EXPECT_FALSE(ports.SETCOMMSTATE(12345, CommConfig{}));
    EXPECT_LT(ports.WRITECOMM(12345, "x"), 0);
    ports.CLOSECOMM(12345);
}

TEST_F(LinuxCommTest, AFarEndThatHangsUpLeavesThePortClosable) {
    long h = ports.OPENCOMM("COM7", 1024, 256);
    ASSERT_GT(h, 0);
    pty.write("last");
    // The far end hangs up only once the bytes have crossed: a pty drops what its slave
    // side has not read yet when the master closes, and that loss is the kernel's.
    EXPECT_EQ(readUntil(h, 4, 16), "last");
    pty.closeMaster();
    EXPECT_LT(ports.WRITECOMM(h, "x"), 0);
    ports.CLOSECOMM(h);
}

}  // namespace
}  // namespace korvalin::platform::serial
