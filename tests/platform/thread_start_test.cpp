// Every thread the program starts has a signal stack of its own, the serial reader too:
// a handler that asks for it (as the fatal-signal handler does) runs there.
#include "platform/thread_start.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "platform/serial/port_device.h"
#include "platform/serial/port_receiver.h"
#include "platform/serial/receive_buffer.h"
#include "support/pty_pair.h"

namespace korvalin::platform {
namespace {

using namespace std::chrono_literals;

std::atomic<int> handled{0};
std::atomic<bool> onOwnStack{false};

extern "C" void noteStack(int) {
    stack_t now{};
    ::sigaltstack(nullptr, &now);
    onOwnStack.store((now.ss_flags & SS_ONSTACK) != 0);
    handled.fetch_add(1);
}

// SIGUSR1 handled on the signal stack, for the length of a test.
class StackProbe {
public:
    StackProbe() {
        struct sigaction sa {};
        sa.sa_handler = noteStack;
        sa.sa_flags = SA_ONSTACK | SA_RESTART;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGUSR1, &sa, &before_);
        handled = 0;
        onOwnStack = false;
    }
    ~StackProbe() { ::sigaction(SIGUSR1, &before_, nullptr); }
    // Signals the thread and tells whether its handler ran on a stack of its own.
    bool ranOnOwnStack(pid_t thread) {
        ::syscall(SYS_tgkill, ::getpid(), thread, SIGUSR1);
        for (int i = 0; i < 200 && handled == 0; ++i) std::this_thread::sleep_for(5ms);
        return handled == 1 && onOwnStack;
    }

private:
    struct sigaction before_ {};
};

std::vector<pid_t> threadsOfThisProcess() {
    std::vector<pid_t> tids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        tids.push_back(static_cast<pid_t>(std::stol(task.path().filename())));
    return tids;
}

TEST(ThreadStart, AStartedThreadHandlesSignalsOnItsOwnStack) {
    StackProbe probe;
    std::atomic<pid_t> tid{0};
    std::atomic<bool> done{false};
    std::thread t = startThread([&] {
        tid = static_cast<pid_t>(::syscall(SYS_gettid));
        while (!done) std::this_thread::sleep_for(1ms);
    });
    while (tid == 0) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(probe.ranOnOwnStack(tid));
    done = true;
    t.join();
}

TEST(ThreadStart, TheSerialReaderThreadHandlesSignalsOnItsOwnStack) {
    testing::PtyPair pty;
    std::error_code ec;
    auto device = serial::PortDevice::open(pty.slavePath(), ec);
    ASSERT_TRUE(device) << ec.message();
    const auto before = threadsOfThisProcess();
    serial::ReceiveBuffer buffer;
    auto receiver = serial::PortReceiver::start(*device, buffer);
    ASSERT_TRUE(receiver);
    pid_t reader = 0;
    for (pid_t tid : threadsOfThisProcess())
        if (std::find(before.begin(), before.end(), tid) == before.end()) reader = tid;
    ASSERT_NE(reader, 0) << "the reader thread";
    std::this_thread::sleep_for(100ms);  // waiting in poll() by now
    StackProbe probe;
    EXPECT_TRUE(probe.ranOnOwnStack(reader));
}

}  // namespace
}  // namespace korvalin::platform
