// Time to open the registry dialog "Cadastrar / Alterar Medrova" over a scale table of n
// models: from the call until the dialog is on screen and its grid painted, and the same
// up to the dialog closed again. Each size has its own folder with its own MEDROVA.DBF,
// opened as the program opens it (ABRE_DBF, which also builds MEDROVA.CDX).
//
// Needs a display: scripts/with-display build/bench/registry_bench
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/init.h>

#include "common/kit_session.h"
#include "platform/services.h"
#include "platform/table/table.h"
#include "platform/wx/wx_services.h"
#include "registry/scale_record.h"
#include "registry/scale_table.h"
#include "registry/wx/registry_dialog.h"

namespace {

using namespace korvalin;
namespace fs = std::filesystem;
namespace table = platform::table;
using SteadyClock = std::chrono::steady_clock;

double seconds(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

fs::path scratch() {
    static fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "korvalin-registry-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

// A folder holding a scale table of n models in the installed layout, with names spread
// over the key space, made once per size.
fs::path folderWith(std::int64_t n) {
    fs::path folder = scratch() / std::to_string(n);
    if (fs::exists(folder / "MEDROVA.DBF")) return folder;
    fs::create_directories(folder);
    table::createTable(folder / "MEDROVA.DBF", registry::installedLayout());
    table::WorkArea& t = table::use(folder / "MEDROVA.DBF", "BUILD");
    for (std::int64_t i = 0; i < n; ++i) {
        std::uint64_t spread = (static_cast<std::uint64_t>(i) * 2654435761u) % 1000003u;
        t.appendBlank();
        t.write("NUMERO", static_cast<double>(i % 900 + 1));
        t.write("MARCA", "INDICADOR MODELO " + std::to_string(spread));
        t.write("DIVISOR", 1);
        t.write("PORTA", 1);
        t.write("BAUD", 9600);
        t.write("WORDBIT", 8);
        t.write("STOPBIT", 1);
        t.write("MILESEG", 300);
        t.write("TOTALBIT", 10);
        t.write("ENVIA1", "CHR(05)");
    }
    t.commit();
    table::closeAll();
    return folder;
}

void pumpUntil(const std::function<bool()>& done) {
    while (!done()) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// One opening: the time until the dialog is shown and painted, and until it has closed.
struct Opening {
    double shown = 0;
    double closed = 0;
};

Opening openOnce() {
    Opening o;
    SteadyClock::time_point start;
    wxTheApp->CallAfter([&] {
        wxDialog* dialog = nullptr;
        pumpUntil([&] {
            dialog = dynamic_cast<wxDialog*>(wxWindow::FindWindowByName("ODLG"));
            return dialog && dialog->IsShownOnScreen();
        });
        auto* grid = dynamic_cast<wxGrid*>(wxWindow::FindWindowByName("Browse_1", dialog));
        dialog->Update();
        grid->GetGridWindow()->Update();
        o.shown = seconds(SteadyClock::now() - start);
        dialog->EndModal(wxID_CANCEL);
    });
    start = SteadyClock::now();
    registry::PESQ_MDV("C");
    o.closed = seconds(SteadyClock::now() - start);
    return o;
}

void BM_RegistryDialogShown(benchmark::State& state) {
    fs::path before = fs::current_path();
    fs::current_path(folderWith(state.range(0)));
    registry::ABRE_DBF();
    double closed = 0;
    for (auto _ : state) {
        Opening o = openOnce();
        state.SetIterationTime(o.shown);
        closed += o.closed;
    }
    state.counters["until_closed_ms"] =
        benchmark::Counter(closed * 1000, benchmark::Counter::kAvgIterations);
    table::closeAll();
    fs::current_path(before);
}
BENCHMARK(BM_RegistryDialogShown)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// Beside it, the one part of an opening that reads the whole table: the engine's list
// of the visible records in MARCA order, which gives the grid its rows.
void BM_VisibleRecordsListed(benchmark::State& state) {
    fs::path before = fs::current_path();
    fs::current_path(folderWith(state.range(0)));
    registry::ABRE_DBF();
    table::WorkArea& area = registry::scaleTable();
    for (auto _ : state) benchmark::DoNotOptimize(area.visibleRecords());
    table::closeAll();
    fs::current_path(before);
}
BENCHMARK(BM_VisibleRecordsListed)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::KitSession kit(argc, argv);
    if (!kit.started()) return 2;
    platform::WxMessageBoxes boxes;
    platform::WxEventPump events;
    platform::WxKeyState keys;
    platform::Services before = platform::install({&boxes, &events, nullptr, &platform::systemClock(), &keys});
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    platform::install(before);
    std::error_code ignored;
    fs::remove_all(scratch(), ignored);
    return 0;
}
