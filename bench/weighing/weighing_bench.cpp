// Time of one weighing from the click on "Busca Peso" to the weight painted in the weight
// field, beyond the waits that the weighing asks for itself (the model's MILESEG wait, the
// 100 ms after each request text sent, the pauses between bursts of reads).
//
// The real test dialog, the real loop, the real direct serial transport and the real
// busy window, against the scale simulator on a pseudo-terminal answering at once. The
// clock sleeps every wait it is asked for and adds it up; the time reported per click is
// the elapsed time less those waits, that is the program's own work: the click, the busy
// window, opening and configuring the port, sending the request, the reads, closing the
// port, the reply rule and the display (and how much longer than asked the sleeps took).
//
// Needs a display: scripts/with-display build/bench/weighing_bench
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/init.h>
#include <wx/textctrl.h>

#include "platform/services.h"
#include "platform/wx/wx_services.h"
#include "shell/busy_window.h"
#include "shell/wx/busy_window_wx.h"
#include "weighing/weighing_loop.h"
#include "weighing/wx/test_dialog.h"

extern char** environ;

namespace {

using namespace korvalin;
using SteadyClock = std::chrono::steady_clock;

double seconds(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

// Real sleeps, added up.
class CountingClock final : public platform::Clock {
public:
    double askedMs = 0;
    void sleepMs(double ms) override {
        if (ms > 0) askedMs += ms;
        platform::systemClock().sleepMs(ms);
    }
    std::int64_t nowMs() override { return platform::systemClock().nowMs(); }
};

// Any box would mean the weighing went wrong: it is counted and printed, a question
// says No.
class CountingBoxes final : public platform::MessageBoxes {
public:
    int shown = 0;
    void information(std::string_view t, std::string_view) override { note(t); }
    void stop(std::string_view t, std::string_view) override { note(t); }
    bool question(std::string_view t, std::string_view) override {
        note(t);
        return false;
    }

private:
    void note(std::string_view text) {
        ++shown;
        std::fprintf(stderr, "box: %.*s\n", static_cast<int>(text.size()), text.data());
    }
};

// A busy window that is never drawn, to tell the window's share from the rest.
class InvisibleBusyWindows final : public platform::BusyWindows {
    struct View final : platform::BusyWindowView {
        bool open = true;
        void setText(std::string_view) override {}
        bool isOpen() const override { return open; }
        void close() override { open = false; }
    };

public:
    std::unique_ptr<platform::BusyWindowView> open(std::string_view) override {
        return std::make_unique<View>();
    }
};

// The simulator on a new pseudo-terminal; 0 when it did not start.
pid_t startSimulator(std::string& ptyPath) {
    std::string pathFile = "/tmp/korvalin-weighing-bench-" + std::to_string(getpid());
    std::vector<std::string> args = {KORVALIN_SCALE_SIMULATOR, "--model", "2", "--weight", "1234",
                                     "--path-file", pathFile, "--quiet"};
    std::vector<char*> raw;
    for (auto& a : args) raw.push_back(a.data());
    raw.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, raw[0], &quiet, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (rc != 0) return 0;
    for (int i = 0; i < 300 && ptyPath.empty(); ++i) {
        std::ifstream(pathFile) >> ptyPath;
        if (ptyPath.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::remove(pathFile.c_str());
    return pid;
}

// The shipped table's model 2 "INDICADOR PADRAO MARCADOR D": ENQ, 200 ms, 8 characters.
weighing::SelectedScale model2OnCom1() {
    weighing::SelectedScale s;
    s.VNUMERO = {2, 3, 0};
    s.VDIVISOR = {1, 6, 0};
    s.VPORTA = {1, 2, 0};
    s.VBAUD = {9600, 6, 0};
    s.VWORDBIT = {8, 1, 0};
    s.VSTOPBIT = {1, 1, 0};
    s.VMILESEG = {200, 5, 0};
    s.VTOTALBIT = {8, 3, 0};
    s.VENVIA1 = "CHR(05)             ";
    return s;
}

void runClicks(benchmark::State& state, weighing::WeighingRoads roads, bool drawBusyWindow) {
    CountingClock clock;
    CountingBoxes boxes;
    platform::WxEventPump events;
    shell::WxBusyWindows busyWindows;
    InvisibleBusyWindows invisible;
    platform::WxKeyState keys;
    platform::BusyWindows* busy = drawBusyWindow ? static_cast<platform::BusyWindows*>(&busyWindows)
                                                 : &invisible;
    platform::Services before = platform::install({&boxes, &events, busy, &clock, &keys});

    weighing::TestDialogServices services;
    services.catalog.listMarcas = [] {
        return std::vector<std::string>{"INDICADOR PADRAO MARCADOR D"};
    };
    services.catalog.GETNUMBEROFSERIALPORTS = [] { return std::vector<std::string>{"COM1"}; };
    services.catalog.seekMarca = [](std::string_view) { return std::optional(model2OnCom1()); };
    services.roads = std::move(roads);
    auto* dialog = new weighing::TestDialog(nullptr, services);
    dialog->Show();
    events.doEvents();
    weighing::BUSCA_MEDROVA(dialog->state(), dialog->state().AITENS.at(0), services.catalog);
    wxButton* button = dialog->weighButton();

    double waitsMs = 0;
    for (auto _ : state) {
        dialog->state().OPESO.SetText(0);
        dialog->Update();
        double askedBefore = clock.askedMs;
        auto start = SteadyClock::now();

        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
        dialog->Update();  // the weight painted

        waitsMs = clock.askedMs - askedBefore;
        state.SetIterationTime(seconds(SteadyClock::now() - start) - waitsMs / 1000);
        if (dialog->weightField()->GetValue() != " 1.234,0" || boxes.shown) {
            state.SkipWithError("the weighing did not show the simulated weight");
            break;
        }
    }
    state.counters["own_waits_ms"] = waitsMs;

    dialog->Destroy();
    events.doEvents();
    platform::install(before);
}

weighing::WeighingRoads answeringAtOnce() {
    weighing::WeighingRoads roads = weighing::realRoads();
    roads.BUSCA_PESO_DIRETO = [](weighing::WeighingRun&, auto&&...) {
        return std::string("D 001234");
    };
    return roads;
}

// The whole road: the direct serial transport over a pseudo-terminal and the rule of
// model 2.
void BM_ClickToWeight_DirectSerial(benchmark::State& state) {
    std::string pty;
    pid_t simulator = startSimulator(pty);
    if (!simulator || pty.empty()) {
        state.SkipWithError("the scale simulator did not start");
        return;
    }
    setenv("KORVALIN_COM1", pty.c_str(), 1);
    runClicks(state, weighing::realRoads(), true);
    kill(simulator, SIGTERM);
    waitpid(simulator, nullptr, 0);
}
BENCHMARK(BM_ClickToWeight_DirectSerial)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);

// The same without the port: a transport that answers at once.
void BM_ClickToWeight_NoPort(benchmark::State& state) { runClicks(state, answeringAtOnce(), true); }
BENCHMARK(BM_ClickToWeight_NoPort)->Unit(benchmark::kMillisecond)->UseManualTime();

// And without drawing the busy window: the dialog, the loop and the rule alone.
void BM_ClickToWeight_NoPortNoBusyWindow(benchmark::State& state) {
    runClicks(state, answeringAtOnce(), false);
}
BENCHMARK(BM_ClickToWeight_NoPortNoBusyWindow)->Unit(benchmark::kMillisecond)->UseManualTime();

// The busy window alone: opened with its line, then closed.
void BM_BusyWindowOpenAndClose(benchmark::State& state) {
    CountingBoxes boxes;
    CountingClock clock;
    platform::WxEventPump events;
    shell::WxBusyWindows busyWindows;
    platform::WxKeyState keys;
    platform::Services before = platform::install({&boxes, &events, &busyWindows, &clock, &keys});
    for (auto _ : state) {
        auto start = SteadyClock::now();
        shell::BusyHandle handle;
        shell::MSGRUN(handle, "Buscando Peso Eletronico Aguarde...");
        shell::FIM_RUN(handle);
        events.doEvents();
        state.SetIterationTime(seconds(SteadyClock::now() - start));
    }
    platform::install(before);
}
BENCHMARK(BM_BusyWindowOpenAndClose)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) return 2;
    wxTheApp->CallOnInit();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
