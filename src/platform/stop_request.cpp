#include "platform/stop_request.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <vector>

namespace korvalin::platform {

namespace {

int readEnd = -1;
int writeEnd = -1;
std::atomic<bool> requested{false};
void (*action)() = nullptr;
pthread_t actingThread{};
bool stopping = false;

extern "C" void onStopSignal(int) {
    const int saved = errno;
    requested.store(true);
    const char byte = 1;
    (void)!::write(writeEnd, &byte, 1);  // a full pipe is readable already
    errno = saved;
}

bool onActingThread() { return action && ::pthread_equal(::pthread_self(), actingThread); }

}  // namespace

void installStopRequest(void (*onStop)()) {
    if (readEnd >= 0) return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    readEnd = fds[0];
    writeEnd = fds[1];
    action = onStop;
    actingThread = ::pthread_self();

    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sa.sa_flags = SA_RESTART;  // the other threads' calls go on as if nothing happened
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &sa, nullptr);
}

int stopRequestFd() { return readEnd; }

bool stopRequested() { return requested.load(); }

void honourStopRequest() {
    if (!requested.load() || !onActingThread() || stopping) return;
    stopping = true;  // the action's own waits, if any, must not start it again
    action();
}

int pollOrStop(pollfd* fds, nfds_t count, double timeoutMs) {
    using clock = std::chrono::steady_clock;
    const bool watch = onActingThread() && !stopping;
    const bool forever = timeoutMs < 0;
    const auto deadline =
        clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double, std::milli>(
                           forever ? 0.0 : timeoutMs));
    std::vector<pollfd> all(fds, fds + count);
    if (watch) all.push_back({readEnd, POLLIN, 0});
    for (;;) {
        if (watch) honourStopRequest();
        timespec left{};
        if (!forever) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - clock::now()).count();
            if (ns > 0) {
                left.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
                left.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            }
        }
        const int n = ::ppoll(all.data(), all.size(), forever ? nullptr : &left, nullptr);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return n;
        int ready = n;
        if (watch) {
            if (all.back().revents) honourStopRequest();  // the pipe: not the caller's
            if (all.back().revents) --ready;
        }
        for (nfds_t i = 0; i < count; ++i) fds[i].revents = all[i].revents;
        return ready;
    }
}

void sleepOrStop(double ms) {
    if (ms > 0)
        pollOrStop(nullptr, 0, ms);
    else
        honourStopRequest();
}

}  // namespace korvalin::platform
