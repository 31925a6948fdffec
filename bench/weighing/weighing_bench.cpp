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
// The measure is taken from outside, as a user meets it: the click is a real pointer
// click sent to the X server over a connection of our own, and the weighing has ended
// when the screen, read over that connection, shows the weight in the field. Beside it,
// in the same run, the reference: the same click handled in the process with a busy
// window that is never drawn, which is the logic alone. The run ends with the pair and
// their ratio.
//
// Needs a display: scripts/with-display build/bench/weighing_bench
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/init.h>
#include <wx/textctrl.h>

#include "common/kit_session.h"
#include "platform/services.h"
#include "platform/wx/wx_services.h"
#include "shell/busy_window.h"
#include "shell/wx/busy_window_wx.h"
#include "weighing/weighing_loop.h"
#include "weighing/wx/test_dialog.h"

// After the kit: Xlib's macros would clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdk.h>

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

// The test dialog with model 2 picked, on the services of one benchmark: real sleeps that
// are added up, boxes that are counted, the real or an invisible busy window.
class Weighing {
public:
    Weighing(weighing::WeighingRoads roads, bool drawBusyWindow) {
        busy_ = drawBusyWindow ? static_cast<platform::BusyWindows*>(&busyWindows_) : &invisible_;
        before_ = platform::install({&boxes, &events, busy_, &clock, &keys_});
        services_.catalog.listMarcas = [] {
            return std::vector<std::string>{"INDICADOR PADRAO MARCADOR D"};
        };
        services_.catalog.GETNUMBEROFSERIALPORTS = [] { return std::vector<std::string>{"COM1"}; };
        services_.catalog.seekMarca = [](std::string_view) { return std::optional(model2OnCom1()); };
        services_.roads = std::move(roads);
        dialog = new weighing::TestDialog(nullptr, services_);
        dialog->Show();
        events.doEvents();
        weighing::BUSCA_MEDROVA(dialog->state(), dialog->state().AITENS.at(0), services_.catalog);
    }
    ~Weighing() {
        dialog->Destroy();
        events.doEvents();
        platform::install(before_);
    }

    bool showsTheWeight() const { return dialog->weightField()->GetValue() == " 1.234,0" && !boxes.shown; }

    CountingClock clock;
    CountingBoxes boxes;
    platform::WxEventPump events;
    weighing::TestDialog* dialog = nullptr;

private:
    shell::WxBusyWindows busyWindows_;
    InvisibleBusyWindows invisible_;
    platform::WxKeyState keys_;
    platform::BusyWindows* busy_ = nullptr;
    platform::Services before_;
    weighing::TestDialogServices services_;
};

// The click handled in the process: the button's event, then the weight field painted.
void runClicksInProcess(benchmark::State& state, weighing::WeighingRoads roads, bool drawBusyWindow) {
    Weighing w(std::move(roads), drawBusyWindow);
    wxButton* button = w.dialog->weighButton();
    double waitsMs = 0;
    for (auto _ : state) {
        w.dialog->state().OPESO.SetText(0);
        w.dialog->Update();
        double askedBefore = w.clock.askedMs;
        auto start = SteadyClock::now();

        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
        w.dialog->Update();  // the weight painted

        waitsMs = w.clock.askedMs - askedBefore;
        state.SetIterationTime(seconds(SteadyClock::now() - start) - waitsMs / 1000);
        if (!w.showsTheWeight()) {
            state.SkipWithError("the weighing did not show the simulated weight");
            break;
        }
    }
    state.counters["own_waits_ms"] = waitsMs;
}

// The X server as another program sees it: a pointer that clicks, a screen that is read.
class Outside {
public:
    Outside() : display_(XOpenDisplay(nullptr)) {}
    ~Outside() {
        if (display_) XCloseDisplay(display_);
    }
    Outside(const Outside&) = delete;
    Outside& operator=(const Outside&) = delete;

    bool usable() const {
        int event, error, major, minor;
        return display_ && XTestQueryExtension(display_, &event, &error, &major, &minor);
    }
    void movePointer(wxPoint to) {
        XTestFakeMotionEvent(display_, -1, to.x, to.y, CurrentTime);
        XSync(display_, False);
    }
    void click() {
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XFlush(display_);
    }
    // The area's pixels as the screen shows them now.
    std::vector<unsigned long> pixels(const wxRect& area) {
        std::vector<unsigned long> out;
        XImage* img = XGetImage(display_, DefaultRootWindow(display_), area.x, area.y,
                                static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), AllPlanes,
                                ZPixmap);
        if (!img) return out;
        out.reserve(static_cast<size_t>(area.width) * static_cast<size_t>(area.height));
        for (int y = 0; y < area.height; ++y)
            for (int x = 0; x < area.width; ++x) out.push_back(XGetPixel(img, x, y));
        XDestroyImage(img);
        return out;
    }

private:
    Display* display_;
};

// Runs window messages until the screen shows `want` in the area; false after 3 s.
bool pumpUntilScreenShows(Weighing& w, Outside& outside, const wxRect& area, const std::vector<unsigned long>& want) {
    auto limit = SteadyClock::now() + std::chrono::seconds(3);
    while (SteadyClock::now() < limit) {
        w.events.doEvents();
        gdk_display_flush(gdk_display_get_default());
        if (outside.pixels(area) == want) return true;
    }
    return false;
}

// The click from outside: the pointer's click on "Busca Peso" through the X server, until
// the screen shows the weight in the weight field.
void runClicksFromOutside(benchmark::State& state, weighing::WeighingRoads roads) {
    Outside outside;
    if (!outside.usable()) {
        state.SkipWithError("no X server with the XTEST extension");
        return;
    }
    Weighing w(std::move(roads), true);
    auto settle = [&] {
        for (int i = 0; i < 20; ++i) {
            w.events.doEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    settle();
    wxButton* button = w.dialog->weighButton();
    wxRect field = w.dialog->weightField()->GetScreenRect();
    outside.movePointer(button->GetScreenRect().GetPosition() + button->GetSize() / 2);
    // What the field looks like with the weight and with 0, from one weighing.
    wxCommandEvent first(wxEVT_BUTTON, button->GetId());
    first.SetEventObject(button);
    button->ProcessWindowEvent(first);
    settle();
    bool weighed = w.showsTheWeight();
    std::vector<unsigned long> weightPixels = outside.pixels(field);
    w.dialog->state().OPESO.SetText(0);
    settle();
    std::vector<unsigned long> zeroPixels = outside.pixels(field);
    if (!weighed || weightPixels == zeroPixels) {
        state.SkipWithError("the weighing did not show the simulated weight");
        return;
    }

    double waitsMs = 0;
    for (auto _ : state) {
        w.dialog->state().OPESO.SetText(0);
        if (!pumpUntilScreenShows(w, outside, field, zeroPixels)) {
            state.SkipWithError("the weight field did not go back to 0");
            break;
        }
        double askedBefore = w.clock.askedMs;
        auto start = SteadyClock::now();
        outside.click();
        bool shown = pumpUntilScreenShows(w, outside, field, weightPixels);
        waitsMs = w.clock.askedMs - askedBefore;
        state.SetIterationTime(seconds(SteadyClock::now() - start) - waitsMs / 1000);
        if (!shown || !w.showsTheWeight()) {
            state.SkipWithError("the screen did not show the simulated weight");
            break;
        }
    }
    state.counters["own_waits_ms"] = waitsMs;
}

weighing::WeighingRoads answeringAtOnce() {
    weighing::WeighingRoads roads = weighing::realRoads();
    roads.BUSCA_PESO_DIRETO = [](weighing::WeighingRun&, auto&&...) {
        return std::string("D 001234");
    };
    return roads;
}

// The scale simulator on COM1 for the time of one benchmark.
class SimulatorOnCom1 {
public:
    SimulatorOnCom1() {
        pid_ = startSimulator(pty_);
        if (pid_ && !pty_.empty()) setenv("KORVALIN_COM1", pty_.c_str(), 1);
    }
    ~SimulatorOnCom1() {
        if (!pid_) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    bool running() const { return pid_ && !pty_.empty(); }

private:
    std::string pty_;
    pid_t pid_ = 0;
};

// The measure: the whole road from outside, the direct serial transport over a
// pseudo-terminal and the rule of model 2.
void BM_ClickToWeight_FromOutside(benchmark::State& state) {
    SimulatorOnCom1 simulator;
    if (!simulator.running()) {
        state.SkipWithError("the scale simulator did not start");
        return;
    }
    runClicksFromOutside(state, weighing::realRoads());
}
BENCHMARK(BM_ClickToWeight_FromOutside)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20)
    ->Repetitions(3);

// Its reference: the click handled in the process with a transport that answers at once and
// a busy window that is never drawn: the dialog, the loop and the rule alone.
void BM_ClickToWeight_InProcessLogic(benchmark::State& state) {
    runClicksInProcess(state, answeringAtOnce(), false);
}
BENCHMARK(BM_ClickToWeight_InProcessLogic)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(3);

// Where the rest goes: the whole road handled in the process, ...
void BM_ClickToWeight_InProcess(benchmark::State& state) {
    SimulatorOnCom1 simulator;
    if (!simulator.running()) {
        state.SkipWithError("the scale simulator did not start");
        return;
    }
    runClicksInProcess(state, weighing::realRoads(), true);
}
BENCHMARK(BM_ClickToWeight_InProcess)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);

// ... the same without the port: a transport that answers at once, ...
void BM_ClickToWeight_InProcessNoPort(benchmark::State& state) {
    runClicksInProcess(state, answeringAtOnce(), true);
}
BENCHMARK(BM_ClickToWeight_InProcessNoPort)->Unit(benchmark::kMillisecond)->UseManualTime();

// ... and the busy window alone: opened with its line, then closed.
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

// The console's report, then the pair: the median over the repetitions of the measure and
// of its reference (a repetition that other work on the machine slowed weighs no more
// than one), and their ratio.
class PairReporter final : public benchmark::ConsoleReporter {
public:
    // In colour only on a terminal.
    PairReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times_[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        double measure = median("BM_ClickToWeight_FromOutside");
        double reference = median("BM_ClickToWeight_InProcessLogic");
        if (measure <= 0 || reference <= 0) return;
        std::printf("\n\"Busca Peso\" to the weight shown, beyond the waits, from outside: %.2f ms\n", measure);
        std::printf("the in-process logic (reference, same run):                   %.2f ms\n", reference);
        std::printf("ratio: %.1fx\n", measure / reference);
    }

private:
    double median(const std::string& name) const {
        auto it = times_.find(name);
        if (it == times_.end() || it->second.empty()) return 0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    std::map<std::string, std::vector<double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::KitSession kit(argc, argv);
    if (!kit.started()) return 2;
    PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
