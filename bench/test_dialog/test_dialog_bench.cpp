// How the test dialog's cost grows with the number of models in the scale table: the
// dialog built and shown until it is painted on screen, and its model list dropped until
// the list is painted, with 100, 1,000 and 10,000 models.
//
// Wall time of the real dialog under the real window kit (an X server and a window
// manager). Needs a display: scripts/with-display build/bench/test_dialog_bench
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/init.h>

#include "common/kit_session.h"
#include "weighing/wx/test_dialog.h"

namespace {

using namespace korvalin;
using SteadyClock = std::chrono::steady_clock;

double seconds(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

// Names as the table holds them: 40 characters, blanks at the end, in index order.
std::vector<std::string> marcas(int count) {
    std::vector<std::string> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        char name[41];
        std::snprintf(name, sizeof name, "BALANCA MODELO %06d", i);
        std::string marca(name);
        marca.resize(40, ' ');
        out.push_back(std::move(marca));
    }
    return out;
}

weighing::TestDialogServices servicesWith(int models) {
    weighing::TestDialogServices services;
    services.catalog.listMarcas = [list = marcas(models)] { return list; };
    services.catalog.GETNUMBEROFSERIALPORTS = [] { return std::vector<std::string>{"COM1"}; };
    services.catalog.seekMarca = [](std::string_view) { return std::optional<weighing::SelectedScale>(); };
    return services;
}

// The X server has mapped the window: the window manager has put it on screen (a popup
// list, which no window manager handles, as soon as it is shown).
bool mapped(wxWindow* window) {
    GdkWindow* w = gtk_widget_get_window(window->GetHandle());
    return w && window->IsShownOnScreen() && !(gdk_window_get_state(w) & GDK_WINDOW_STATE_WITHDRAWN);
}

// Lets the kit run until `done`, then paints what is still to be painted.
template <class Done>
bool runUntil(Done done, wxWindow* paint) {
    const auto limit = SteadyClock::now() + std::chrono::seconds(120);
    while (!done()) {
        if (SteadyClock::now() > limit) return false;
        wxTheApp->Yield(true);
    }
    paint->Update();
    return true;
}

// From building the dialog to the dialog painted on screen.
void BM_TestDialogShown(benchmark::State& state) {
    const int models = static_cast<int>(state.range(0));
    weighing::TestDialogServices services = servicesWith(models);
    for (auto _ : state) {
        auto start = SteadyClock::now();
        auto* dialog = new weighing::TestDialog(nullptr, services);
        dialog->Show();
        bool shown = runUntil([&] { return mapped(dialog); }, dialog);
        state.SetIterationTime(seconds(SteadyClock::now() - start));
        dialog->Destroy();
        wxTheApp->Yield(true);
        if (!shown) {
            state.SkipWithError("the dialog did not come on screen");
            break;
        }
    }
    state.counters["models"] = models;
}
BENCHMARK(BM_TestDialogShown)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// From the request to drop the list (Alt+Down) to the dropped list painted on screen.
void BM_ModelListDropped(benchmark::State& state) {
    const int models = static_cast<int>(state.range(0));
    auto* dialog = new weighing::TestDialog(nullptr, servicesWith(models));
    dialog->Show();
    runUntil([&] { return mapped(dialog); }, dialog);
    weighing::ModelList* list = dialog->modelList();
    for (auto _ : state) {
        auto start = SteadyClock::now();
        list->Popup();
        bool dropped = runUntil([&] { return mapped(list->dropDown()->GetParent()); }, list->dropDown());
        state.SetIterationTime(seconds(SteadyClock::now() - start));
        list->Dismiss();
        runUntil([&] { return !list->dropDown()->IsShownOnScreen(); }, dialog);
        if (!dropped) {
            state.SkipWithError("the list did not drop");
            break;
        }
    }
    state.counters["models"] = models;
    dialog->Destroy();
    wxTheApp->Yield(true);
}
BENCHMARK(BM_ModelListDropped)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::KitSession kit(argc, argv);
    if (!kit.started()) return 2;
    {
        // The first window of a process also loads the theme and the fonts.
        auto* warmUp = new weighing::TestDialog(nullptr, servicesWith(1));
        warmUp->Show();
        runUntil([&] { return mapped(warmUp); }, warmUp);
        warmUp->Destroy();
        wxTheApp->Yield(true);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
