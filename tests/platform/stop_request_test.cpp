// A stop request (SIGTERM, SIGINT, SIGHUP) ends the GUI thread's waits at once and runs
// the stop action there; other threads wait on undisturbed. Each case runs in a child
// process of its own, since the handler and the action hold for the rest of a process.
#include "platform/stop_request.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

#include "platform/serial/port_device.h"
#include "platform/services.h"
#include "support/pty_pair.h"
#include "support/terminal_fill.h"

namespace korvalin::platform {
namespace {

using namespace std::chrono_literals;

constexpr int kStoppedOnTheGuiThread = 7;
constexpr int kStoppedElsewhere = 8;
constexpr int kWaitRanOut = 9;

void stopAction() {
    _exit(::syscall(SYS_gettid) == ::getpid() ? kStoppedOnTheGuiThread : kStoppedElsewhere);
}

// Sends the signal to this process a moment from now, from another thread.
void signalSoon(int signal) {
    std::thread([signal] {
        std::this_thread::sleep_for(100ms);
        ::kill(::getpid(), signal);
    }).detach();
}

class StopRequestDeathTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

TEST_P(StopRequestDeathTest, EndsAMinuteOfTheClocksSleep) {
    EXPECT_EXIT(
        {
            installStopRequest(&stopAction);
            signalSoon(GetParam());
            systemClock().sleepMs(60000);
            _exit(kWaitRanOut);
        },
        ::testing::ExitedWithCode(kStoppedOnTheGuiThread), "");
}

TEST_P(StopRequestDeathTest, EndsAPortWriteThatWaitsForADeviceThatTakesNothing) {
    testing::PtyPair pty;  // its master never reads: the slave's output fills up
    EXPECT_EXIT(
        {
            installStopRequest(&stopAction);
            std::error_code ec;
            auto device = serial::PortDevice::open(pty.slavePath(), ec);
            if (!device) _exit(2);
            testing::fillUp(device->fd());
            const std::string block(4096, 'x');
            signalSoon(GetParam());
            device->writeAll(block, std::chrono::seconds(60));
            _exit(kWaitRanOut);
        },
        ::testing::ExitedWithCode(kStoppedOnTheGuiThread), "");
}

INSTANTIATE_TEST_SUITE_P(, StopRequestDeathTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(i.param == SIGTERM ? "Sigterm" : i.param == SIGINT ? "Sigint"
                                                                                                   : "Sighup");
                         });

TEST(StopRequestOnOtherThreadsDeathTest, AWaitThereRunsItsTimeAndTheGuiThreadStops) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            installStopRequest(&stopAction);
            ::raise(SIGTERM);
            if (!stopRequested()) _exit(2);
            bool slept = false;
            std::thread other([&] {
                const auto start = std::chrono::steady_clock::now();
                sleepOrStop(50);
                honourStopRequest();
                slept = std::chrono::steady_clock::now() - start >= 50ms;
            });
            other.join();
            if (!slept) _exit(3);
            honourStopRequest();
            _exit(kWaitRanOut);
        },
        ::testing::ExitedWithCode(kStoppedOnTheGuiThread), "");
}

}  // namespace
}  // namespace korvalin::platform
