// From a stop signal to the end of the process, while the GUI thread waits.
//
//   build/bench/stop_bench
//
// A child process installs the stop request with an action that ends it at once and
// blocks in one of the program's waits: the clock's sleep (a minute, as a long MILESEG
// of a weighing attempt) or a port write to a pseudo-terminal whose far end reads
// nothing. The time is from kill() to the parent's waitpid() seeing the child gone; the
// orderly exit's own work (the scratch folder, tables, ports) comes on top of it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/serial/port_device.h"
#include "platform/services.h"
#include "platform/stop_request.h"
#include "support/terminal_fill.h"

namespace {

using namespace korvalin;

enum class Wait { ClockSleep, PortWrite };

void endAtOnce() { _exit(0); }

// The child's side: tells the parent through `ready` when it is about to block.
[[noreturn]] void blockIn(Wait wait, int ready, const std::string& tty) {
    platform::installStopRequest(&endAtOnce);
    std::unique_ptr<platform::serial::PortDevice> device;
    const std::string block(4096, 'x');
    if (wait == Wait::PortWrite) {
        std::error_code ec;
        device = platform::serial::PortDevice::open(tty, ec);
        if (!device) _exit(2);
        testing::fillUp(device->fd());
    }
    (void)!::write(ready, "r", 1);
    if (wait == Wait::ClockSleep)
        platform::systemClock().sleepMs(60000);
    else
        device->writeAll(block, std::chrono::seconds(60));
    _exit(3);
}

void BM_SignalToExit(benchmark::State& state, Wait wait, int signal) {
    std::string tty;
    int master = -1;
    int slave = -1;
    if (wait == Wait::PortWrite) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(master);
        ::unlockpt(master);
        tty = ::ptsname(master);
        termios t{};
        ::tcgetattr(master, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master, TCSANOW, &t);
        // Held open between the children, so that no child's end hangs the terminal up.
        slave = ::open(tty.c_str(), O_RDWR | O_NOCTTY);
    }
    for (auto _ : state) {
        int ready[2];
        if (::pipe(ready) != 0) state.SkipWithError("pipe");
        const pid_t child = ::fork();
        if (child == 0) blockIn(wait, ready[1], tty);
        ::close(ready[1]);
        char byte;
        (void)!::read(ready[0], &byte, 1);
        ::close(ready[0]);
        // Past the write of the ready byte and into the wait.
        ::usleep(20000);
        const auto start = std::chrono::steady_clock::now();
        ::kill(child, signal);
        int status = 0;
        ::waitpid(child, &status, 0);
        const auto took = std::chrono::steady_clock::now() - start;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError(("the child did not stop in order: " + std::to_string(status)).c_str());
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        if (master >= 0) tcflush(master, TCIOFLUSH);
    }
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
}

BENCHMARK_CAPTURE(BM_SignalToExit, clock_sleep_sigterm, Wait::ClockSleep, SIGTERM)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SignalToExit, clock_sleep_sighup, Wait::ClockSleep, SIGHUP)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SignalToExit, port_write_sigint, Wait::PortWrite, SIGINT)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
