#pragma once
// Bare references for the engine's tag build and seek, and the timing of an engine run
// against its reference in the same iteration.
//
// The reference holds the tag's keys as fixed 40-byte entries (key, record number) side
// by side. Its keys are weighed once, before any timing: each byte becomes its place in
// the code page 850 letter order (text::rank; bytes without a rank keep their value and
// come first), so that plain memcmp gives the order the index keeps, the same order the
// engine's keys must come in. Its build is std::sort of the entries by (weights, record
// number), then one write of the sorted entries to a new file and fsync; its seek is
// std::lower_bound over the sorted entries for a key weighed and padded beforehand.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/table/table.h"

namespace bench {

class SortReference {
public:
    static constexpr std::size_t kKeyLength = 40;
    using Key = std::array<unsigned char, kKeyLength>;
    struct Entry {
        Key key;
        std::uint32_t recno;
    };

    // The keys of `field` (a character field of kKeyLength) of every record of `t`.
    SortReference(korvalin::platform::table::WorkArea& t, std::string_view field, std::filesystem::path file);

    // Puts the entries back in record order (not part of a timed build).
    void reset();
    // The build: sort, write, sync.
    void run();
    void sortOnly();
    // Each key weighed and padded as the reference holds keys.
    std::vector<Key> queries(const std::vector<std::string>& keys) const;
    // How many of the keys the sorted entries hold.
    std::size_t lookUp(const std::vector<Key>& keys) const;
    // The sorted entries' records are those of t's controlling order, one for one.
    bool sameOrderAs(const korvalin::platform::table::WorkArea& t) const;

private:
    Key weighed(std::string_view raw) const;

    std::array<unsigned char, 256> weight_{};
    std::vector<Entry> pristine_;
    std::vector<Entry> working_;
    std::filesystem::path file_;
};

// CPU time of this thread and wall time of each side of a pair, one figure per
// iteration; reported as medians, with the median of the iterations' ratios.
class PairTimes {
public:
    template <class Engine, class Bare, class Prepare>
    void run(benchmark::State& state, bool engineFirst, Engine&& engine, Bare&& bare, Prepare&& prepare) {
        if (engineFirst) {
            timed(engine, engine_);
            untimed(state, prepare);
            timed(bare, bare_);
        } else {
            untimed(state, prepare);
            timed(bare, bare_);
            timed(engine, engine_);
        }
    }
    // Counters engine_cpu_ms, reference_cpu_ms, ratio_cpu, and the same for wall time.
    void report(benchmark::State& state) const;

private:
    struct Side {
        std::vector<double> cpu, wall;
    };
    struct Clock {
        double cpu, wall;
    };
    static Clock now();
    template <class F>
    static void timed(F& f, Side& side) {
        Clock a = now();
        f();
        Clock b = now();
        side.cpu.push_back(b.cpu - a.cpu);
        side.wall.push_back(b.wall - a.wall);
    }
    template <class F>
    static void untimed(benchmark::State& state, F& f) {
        state.PauseTiming();
        f();
        state.ResumeTiming();
    }
    Side engine_, bare_;
};

}  // namespace bench
