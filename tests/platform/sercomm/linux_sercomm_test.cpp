// The serial library over a real pseudo-terminal mapped to a COM number.
#include <dirent.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/sercomm/sercomm.h"
#include "platform/sercomm/sercomm_wrappers.h"
#include "support/pty_pair.h"

namespace korvalin::platform::sercomm {
namespace {

using namespace std::chrono_literals;
using testing::PtyPair;
using testing::ScopedEnv;

int openDescriptors() {
    int n = 0;
    DIR* d = ::opendir("/proc/self/fd");
    while (dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') ++n;
    ::closedir(d);
    return n;
}

// Waits (a little) until the port reports at least n bytes waiting.
long waitForBytes(const TcommHandle& h, long n) {
    long got = INBUFSIZE(h);
    for (int i = 0; i < 200 && got < n; ++i) {
        std::this_thread::sleep_for(5ms);
        got = INBUFSIZE(h);
    }
    return got;
}

struct LinuxSerCommTest : ::testing::Test {
    PtyPair pty;
    ScopedEnv com{"KORVALIN_COM7", pty.slavePath()};
};

TEST_F(LinuxSerCommTest, OpensReadsWritesAndCloses) {
    TcommHandle h = INIT_PORT("COM7", 9600, 8, "N", 1);
    ASSERT_TRUE(ISWORKING(h));
    EXPECT_EQ(INBUFSIZE(h), 0);

    pty.write(std::string("  12\r\n\0x", 8));
    ASSERT_EQ(waitForBytes(h, 8), 8);
    std::string text(8, ' ');
    EXPECT_EQ(INCHR(h, 8, text), 8);
    EXPECT_EQ(text, "  12\r\n");
    EXPECT_EQ(INBUFSIZE(h), 0);

    EXPECT_TRUE(OUTCHR(h, "P\x05"));
    EXPECT_EQ(pty.read(2), "P\x05");
    EXPECT_TRUE(OUTBUFCLR(h));

    UNINT_PORT(h);
    EXPECT_FALSE(ISWORKING(h));
    EXPECT_EQ(INBUFSIZE(h), -1);
    EXPECT_FALSE(OUTCHR(h, "x"));
}

TEST_F(LinuxSerCommTest, TheWriteCountChoosesHowMuchOfTheTextGoesOut) {
    TcommHandle h = INIT_PORT("COM7", 9600, 8, "N", 1);
    ASSERT_TRUE(ISWORKING(h));
    EXPECT_TRUE(OUTCHR(h, "ABCD", 2));
    EXPECT_EQ(pty.drain(), "AB");
    EXPECT_TRUE(OUTCHR(h, "ABCD", 10));  // never past the text
    EXPECT_EQ(pty.drain(), "ABCD");
    EXPECT_TRUE(OUTCHR(h, "ABCD", -1));  // the whole text
    EXPECT_EQ(pty.drain(), "ABCD");
    EXPECT_TRUE(OUTCHR(h, "ABCD", 0));
    EXPECT_EQ(pty.drain(), "");
}

TEST_F(LinuxSerCommTest, AWrittenRequestSurvivesTheOutputClearThatFollowsIt) {
    TcommHandle h = INIT_PORT("COM7", 9600, 8, "N", 1);
    ASSERT_TRUE(ISWORKING(h));
    OUTBUFCLR(h);
    OUTCHR(h, "REQUEST");
    OUTBUFCLR(h);
    EXPECT_EQ(pty.read(7), "REQUEST");
}

TEST_F(LinuxSerCommTest, APortHeldOpenKeepsASecondPortObjectOut) {
    TcommHandle first = INIT_PORT("COM7", 9600, 8, "N", 1);
    ASSERT_TRUE(ISWORKING(first));
    TcommHandle second = INIT_PORT("COM7", 9600, 8, "N", 1);
    ASSERT_TRUE(second);
    EXPECT_FALSE(ISWORKING(second));
    UNINT_PORT(first);
    TcommHandle third = INIT_PORT("COM7", 9600, 8, "N", 1);
    EXPECT_TRUE(ISWORKING(third));
}

TEST_F(LinuxSerCommTest, PortObjectsThatNobodyReleasesHoldNoDescriptor) {
    const int before = openDescriptors();
    {
        std::vector<TcommHandle> closedOnes;
        for (int i = 0; i < 50; ++i) {
            closedOnes.push_back(INIT_PORT("COM7", 9600, 8, "N", 1));
            ASSERT_TRUE(ISWORKING(closedOnes.back()));
            UNINT_PORT(closedOnes.back());
        }
        EXPECT_EQ(openDescriptors(), before);
    }
    // An object dropped while still open closes its device with it.
    for (int i = 0; i < 50; ++i) {
        TcommHandle h = INIT_PORT("COM7", 9600, 8, "N", 1);
        ASSERT_TRUE(ISWORKING(h));
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST(LinuxSerComm, APortThatCannotBeOpenedStillGivesAHandle) {
    ScopedEnv com{"KORVALIN_COM8", "/nonexistent/tty"};
    TcommHandle h = INIT_PORT("COM8", 9600, 8, "N", 1);
    ASSERT_TRUE(h);
    EXPECT_FALSE(ISWORKING(h));
    EXPECT_FALSE(OUTBUFCLR(h));
    EXPECT_EQ(INBUFSIZE(h), -1);
    std::string text = "  ";
    EXPECT_EQ(INCHR(h, 2, text), -1);
    EXPECT_EQ(text, "  ");
    EXPECT_FALSE(OUTCHR(h, "x"));
    UNINT_PORT(h);
    TcommHandle noSuchCom = INIT_PORT("COM100", 9600, 8, "N", 1);
    ASSERT_TRUE(noSuchCom);
    EXPECT_FALSE(ISWORKING(noSuchCom));
}

TEST_F(LinuxSerCommTest, SettersRefuseValuesOutOfRange) {
    SerCommLibrary& lib = linuxSerComm();
    TcommHandle h = lib.Tcomm_New();
    lib.Tcomm_SetComPort(*h, "COM7");
    TcommPort& p = *h;
    // Closed: the values are kept for the opening.
    EXPECT_TRUE(lib.Tcomm_SetBaudRate(p, 19200));
    EXPECT_FALSE(lib.Tcomm_SetBaudRate(p, 12345));
    EXPECT_FALSE(lib.Tcomm_SetBaudRate(p, 0));
    EXPECT_TRUE(lib.Tcomm_SetByteSize(p, 8));
    EXPECT_FALSE(lib.Tcomm_SetByteSize(p, 9));
    EXPECT_FALSE(lib.Tcomm_SetByteSize(p, 4));
    EXPECT_TRUE(lib.Tcomm_SetParity(p, 0));
    EXPECT_TRUE(lib.Tcomm_SetParity(p, 4));
    EXPECT_FALSE(lib.Tcomm_SetParity(p, 5));
    EXPECT_FALSE(lib.Tcomm_SetParity(p, -1));
    EXPECT_TRUE(lib.Tcomm_SetParity(p, 0));
    EXPECT_TRUE(lib.Tcomm_SetStopBits(p, 0));
    EXPECT_FALSE(lib.Tcomm_SetStopBits(p, 3));
    // Open: applied to the device at once.
    ASSERT_TRUE(lib.Tcomm_OpenCommPort(p));
    EXPECT_TRUE(lib.Tcomm_SetBaudRate(p, 4800));
    EXPECT_FALSE(lib.Tcomm_SetBaudRate(p, 12345));
    EXPECT_TRUE(lib.Tcomm_SetStopBits(p, 2));
    EXPECT_FALSE(lib.Tcomm_SetStopBits(p, 3));
    EXPECT_FALSE(lib.Tcomm_SetByteSize(p, 9));
    EXPECT_TRUE(lib.Tcomm_GetConnected(p));
    lib.Tcomm_CloseCommPort(p);
    EXPECT_FALSE(lib.Tcomm_GetConnected(p));
}

}  // namespace
}  // namespace korvalin::platform::sercomm
