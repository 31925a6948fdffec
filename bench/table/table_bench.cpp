// The table engine's costs: building tag "1", seeking, appending with the index open,
// packing. Tables live in a scratch folder under the temporary folder.
//
// The build and the seek also run against a bare reference in the same iterations
// (reference_pairs.h), and print engine / reference as ratio_cpu and ratio_wall.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "platform/table/table.h"
#include "reference_pairs.h"

namespace fs = std::filesystem;
namespace table = korvalin::platform::table;

namespace {

fs::path scratch() {
    static fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "korvalin-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

std::string nameFor(std::uint32_t i) {
    // Spread over the key space, with some equal names.
    std::uint64_t h = (i * 2654435761u) % 1000003u;
    return "MODELO " + std::to_string(h);
}

// A scale-like table of n records, made once per size and reused.
fs::path tableOf(std::int64_t n, int deletedEvery = 0) {
    fs::path p = scratch() / ("T" + std::to_string(n) + "_" + std::to_string(deletedEvery) + ".DBF");
    if (fs::exists(p)) return p;
    table::createTable(p, {{"NUMERO", 'N', 3, 0}, {"MARCA", 'C', 40, 0}, {"PORTA", 'N', 2, 0}, {"BAUD", 'N', 6, 0}});
    table::WorkArea& t = table::use(p, "BUILD");
    for (std::int64_t i = 0; i < n; ++i) {
        t.appendBlank();
        t.write("MARCA", nameFor(static_cast<std::uint32_t>(i)));
        t.write("PORTA", 1);
        if (deletedEvery && i % deletedEvery == 0) t.markDeleted();
    }
    table::closeAll();
    return p;
}

void BM_CreateTag(benchmark::State& state) {
    fs::path p = tableOf(state.range(0));
    table::WorkArea& t = table::use(p, "T");
    for (auto _ : state) t.createTag("1", "MARCA");
    table::closeAll();
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CreateTag)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

void BM_Seek(benchmark::State& state) {
    fs::path p = tableOf(state.range(0));
    table::WorkArea& t = table::use(p, "T");
    t.createTag("1", "MARCA");
    std::mt19937 rng(1);
    std::vector<std::string> keys;
    for (int i = 0; i < 100000; ++i) keys.push_back(nameFor(rng() % static_cast<std::uint32_t>(state.range(0))));
    std::size_t found = 0;
    for (auto _ : state)
        for (const auto& k : keys) found += t.seek(k);
    benchmark::DoNotOptimize(found);
    table::closeAll();
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
}
BENCHMARK(BM_Seek)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oLogN);

// Each iteration builds tag "1" with the engine and runs the reference build on the same
// keys, alternating which goes first so that a change in the machine's load falls on both.
void BM_CreateTagAgainstSort(benchmark::State& state) {
    fs::path p = tableOf(state.range(0));
    table::WorkArea& t = table::use(p, "T");
    bench::SortReference reference(t, "MARCA", scratch() / "REFERENCE.BIN");
    // Every timed build then replaces an index, as the program's own do.
    t.createTag("1", "MARCA");
    bench::PairTimes times;
    bool engineFirst = true;
    for (auto _ : state) {
        auto engine = [&] { t.createTag("1", "MARCA"); };
        auto bare = [&] { reference.run(); };
        times.run(state, engineFirst, engine, bare, [&] { reference.reset(); });
        engineFirst = !engineFirst;
    }
    if (!reference.sameOrderAs(t)) state.SkipWithError("the reference's order is not the engine's");
    times.report(state);
    table::closeAll();
}
BENCHMARK(BM_CreateTagAgainstSort)->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond);

// 100,000 seeks of keys that mostly exist, in the engine and by std::lower_bound over
// the reference's sorted keys, alternating as above.
void BM_SeekAgainstLowerBound(benchmark::State& state) {
    fs::path p = tableOf(state.range(0));
    table::WorkArea& t = table::use(p, "T");
    t.createTag("1", "MARCA");
    bench::SortReference reference(t, "MARCA", scratch() / "REFERENCE.BIN");
    reference.sortOnly();
    std::mt19937 rng(1);
    std::vector<std::string> keys;
    for (int i = 0; i < 100000; ++i) keys.push_back(nameFor(rng() % static_cast<std::uint32_t>(state.range(0))));
    std::vector<bench::SortReference::Key> weighed = reference.queries(keys);
    std::size_t engineFound = 0, bareFound = 0;
    bench::PairTimes times;
    bool engineFirst = true;
    for (auto _ : state) {
        auto engine = [&] {
            for (const auto& k : keys) engineFound += t.seek(k);
        };
        auto bare = [&] { bareFound += reference.lookUp(weighed); };
        times.run(state, engineFirst, engine, bare, [] {});
        engineFirst = !engineFirst;
    }
    if (engineFound != bareFound) state.SkipWithError("the reference found other keys than the engine");
    times.report(state);
    state.counters["found"] = benchmark::Counter(static_cast<double>(engineFound) / static_cast<double>(state.iterations()));
    table::closeAll();
}
BENCHMARK(BM_SeekAgainstLowerBound)->Arg(1000000)->Iterations(11)->Unit(benchmark::kMillisecond);

void BM_Append10000(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        fs::path base = tableOf(state.range(0));
        fs::path p = scratch() / "APPEND.DBF";
        fs::remove(p);
        fs::remove(scratch() / "APPEND.CDX");
        fs::copy_file(base, p);
        table::WorkArea& t = table::use(p, "T");
        t.createTag("1", "MARCA");
        state.ResumeTiming();
        for (std::uint32_t i = 0; i < 10000; ++i) {
            t.appendBlank();
            t.write("MARCA", nameFor(i + 7));
            t.write("PORTA", 2);
        }
        t.commit();
        state.PauseTiming();
        table::closeAll();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Append10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Pack(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        fs::path base = tableOf(state.range(0), 10);
        fs::path p = scratch() / "PACK.DBF";
        fs::remove(p);
        fs::remove(scratch() / "PACK.CDX");
        fs::copy_file(base, p);
        table::WorkArea& t = table::use(p, "T");
        t.createTag("1", "MARCA");
        state.ResumeTiming();
        t.pack();
        state.PauseTiming();
        table::closeAll();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Pack)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(scratch());
    return 0;
}
