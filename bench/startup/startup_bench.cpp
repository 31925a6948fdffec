// The program started until its main window is on screen (mapped by the window manager),
// and its peak memory, beside a bare wx frame with the same menu bar and tool strip started
// the same way. Each iteration starts both, the order alternating, so a change of load
// falls on both; the counters are medians over the iterations and their ratios.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

#include "support/wx/x11_probe.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Start {
    double seconds = 0;
    double peakMiB = 0;
};

bool shown(const std::string& title) {
    for (long w : korvalin::testing::windowsTitled(title))
        if (korvalin::testing::isViewable(w)) return true;
    return false;
}

// Starts `program` in `folder`, waits until a window titled `title` is mapped, then asks
// it to stop and reads its peak resident memory from the kernel.
Start startOnce(const char* program, const fs::path& folder, const std::string& title) {
    const auto begin = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        setenv("TEMP", folder.c_str(), 1);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto limit = begin + std::chrono::seconds(20);
    while (!shown(title)) {
        if (Clock::now() > limit) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            throw std::runtime_error(std::string("no window from ") + program);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    Start start;
    start.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    start.peakMiB = usage.ru_maxrss / 1024.0;  // kibibytes on Linux
    // The program's single-copy check must not find the window of the run before.
    while (shown(title)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return start;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_StartUpAgainstBareFrame(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("korvalin-startup-" + std::to_string(getpid()));
    fs::create_directories(folder);
    fs::copy_file(KORVALIN_SCALE_TABLE, folder / "MEDROVA.DBF", fs::copy_options::overwrite_existing);
    const std::string title = "Korvalin - Vs. 1.0004", bareTitle = "Bare frame";
    // The first start makes the index and loads fonts and theme into the caches, for both.
    startOnce(KORVALIN_PROGRAM, folder, title);
    startOnce(KORVALIN_BARE_FRAME, folder, bareTitle);

    std::vector<double> time, bareTime, peak, barePeak, timeRatio, peakRatio;
    bool programFirst = true;
    for (auto _ : state) {
        Start program, bare;
        if (programFirst) {
            program = startOnce(KORVALIN_PROGRAM, folder, title);
            bare = startOnce(KORVALIN_BARE_FRAME, folder, bareTitle);
        } else {
            bare = startOnce(KORVALIN_BARE_FRAME, folder, bareTitle);
            program = startOnce(KORVALIN_PROGRAM, folder, title);
        }
        programFirst = !programFirst;
        time.push_back(program.seconds);
        bareTime.push_back(bare.seconds);
        peak.push_back(program.peakMiB);
        barePeak.push_back(bare.peakMiB);
        timeRatio.push_back(program.seconds / bare.seconds);
        peakRatio.push_back(program.peakMiB / bare.peakMiB);
    }
    state.counters["program_ms"] = median(time) * 1e3;
    state.counters["bare_frame_ms"] = median(bareTime) * 1e3;
    state.counters["ratio_time"] = median(timeRatio);
    state.counters["program_peak_MiB"] = median(peak);
    state.counters["bare_frame_peak_MiB"] = median(barePeak);
    state.counters["ratio_peak"] = median(peakRatio);
    fs::remove_all(folder);
}
BENCHMARK(BM_StartUpAgainstBareFrame)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

// Windows come and go while the probe reads them; Xlib's default answer to a read of one
// that has just gone is to end the process.
int main(int argc, char** argv) {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
