// How long the direct serial transport takes beyond the waits it is told to make.
//
//   build/bench/serial_bench
//
// Each attempt runs against the scale simulator on a pseudo-terminal mapped to COM4.
// The clock sleeps for real and adds up what it was asked to sleep; "overhead_ms" is the
// wall time of the attempt minus those waits (MILESEG, the 100 ms after each request and
// the 100 ms pauses of the polling); "own_ms" leaves out the sleeps' late wake-ups too.

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/serial/comm.h"
#include "platform/services.h"
#include "weighing/direct_transport.h"

extern char** environ;

namespace {

using namespace korvalin;

class CountingClock final : public platform::Clock {
public:
    double asked = 0;  // what the transport asked for
    double slept = 0;  // what the sleeps really took (the system wakes a little late)
    void sleepMs(double ms) override {
        if (ms <= 0) return;
        asked += ms;
        auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
        slept += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    std::int64_t nowMs() override { return platform::systemClock().nowMs(); }
};

class NoBoxes final : public platform::MessageBoxes {
public:
    void information(std::string_view text, std::string_view) override { fail(text); }
    void stop(std::string_view text, std::string_view) override { fail(text); }
    bool question(std::string_view text, std::string_view) override { return fail(text), false; }

private:
    static void fail(std::string_view text) { throw std::runtime_error("unexpected message: " + std::string(text)); }
};

class Simulator {
public:
    explicit Simulator(std::vector<std::string> args) {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        args.insert(args.begin(), {KORVALIN_SCALE_SIMULATOR, "--quiet"});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, KORVALIN_SCALE_SIMULATOR, &fa, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start the simulator");
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') path_ += c;
        ::close(out[0]);
        ::setenv("KORVALIN_COM4", path_.c_str(), 1);
    }
    ~Simulator() {
        ::unsetenv("KORVALIN_COM4");
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
    std::string path_;
};

void runAttempts(benchmark::State& state, const std::vector<std::string>& simulatorArgs, std::string_view request,
                 double totalbit, std::string_view expectedStart) {
    Simulator sim(simulatorArgs);
    CountingClock clock;
    NoBoxes boxes;
    auto before = platform::install({&boxes, nullptr, nullptr, &clock, nullptr});
    weighing::SelectedScale scale;
    scale.VMILESEG = 0;
    double overhead = 0, worst = 0, own = 0;
    for (auto _ : state) {
        weighing::WeighingRun run(scale);
        clock.asked = 0;
        clock.slept = 0;
        auto t0 = std::chrono::steady_clock::now();
        std::string reply = weighing::BUSCA_PESO_DIRETO(run, {4, 2, 0}, 9600, 8, 1, request, "", totalbit, "n");
        double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (reply.substr(0, expectedStart.size()) != expectedStart) state.SkipWithError("unexpected reply");
        overhead += wall - clock.asked;
        worst = std::max(worst, wall - clock.asked);
        own += wall - clock.slept;
    }
    platform::install(before);
    state.counters["overhead_ms"] = benchmark::Counter(overhead / static_cast<double>(state.iterations()));
    state.counters["worst_overhead_ms"] = worst;
    // The transport's own work: the overhead without the late wake-ups of the sleeps.
    state.counters["own_ms"] = benchmark::Counter(own / static_cast<double>(state.iterations()));
}

// A scale that answers ENQ at once: open, configure, send, 100 ms, first read, close.
void BM_ReplyAtOnce(benchmark::State& state) {
    runAttempts(state, {"--model", "2", "--weight", "1234"}, "CHR(05)", 9, "D 001234");
}
BENCHMARK(BM_ReplyAtOnce)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

// A silent port: 30,001 reads and 30 pauses of 100 ms until "SEM_SINAL".
void BM_SilentPortToNoSignal(benchmark::State& state) {
    runAttempts(state, {"--request", "never sent"}, "", 9, "SEM_SINAL");
}
BENCHMARK(BM_SilentPortToNoSignal)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
