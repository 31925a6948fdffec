// Hostile tables and indexes: seeded random mutations of valid files must end in a clean
// TableError or a normal run, never in a crash, a hang or another exception. The
// libFuzzer target (tools/table_fuzz) runs the same exercise on its own inputs.

#include <gtest/gtest.h>

#include <random>

#include "support/table_fuzzing.h"

namespace korvalin::testing {
namespace {

FuzzBytes mutate(FuzzBytes b, std::mt19937& rng) {
    if (b.empty()) return b;
    int edits = 1 + static_cast<int>(rng() % 6);
    for (int e = 0; e < edits; ++e) {
        std::size_t at = rng() % b.size();
        switch (rng() % 8) {
        case 0: b[at] = static_cast<std::uint8_t>(rng()); break;
        case 1: b[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
        case 2: b[at] = 0xFF; break;
        case 3: b[at] = 0; break;
        case 4: b.resize(at); break;  // truncated
        case 5:                       // a page pointer or count aimed elsewhere
            if (at + 4 <= b.size()) {
                std::uint32_t v = static_cast<std::uint32_t>(rng() % 8) * 512;
                for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
            }
            break;
        case 6: {  // one page copied over another: shared nodes, loops
            std::size_t pages = b.size() / 512;
            if (pages >= 2) {
                std::size_t from = (rng() % pages) * 512, to = (rng() % pages) * 512;
                std::copy(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + 512), b.begin() + static_cast<long>(to));
            }
            break;
        }
        default: b[at] = static_cast<std::uint8_t>(b[at] + 1); break;
        }
        if (b.empty()) break;
    }
    return b;
}

TEST(TableFuzz, MutatedTablesAndIndexesFailCleanly) {
    auto [dbf, cdx] = fuzzSeed(400);
    exerciseTable(dbf, cdx);  // the seed itself must run through
    std::mt19937 rng(20261215);
    for (int i = 0; i < 5000; ++i) {
        int which = static_cast<int>(rng() % 3);
        FuzzBytes d = which == 1 ? dbf : mutate(dbf, rng);
        FuzzBytes c = which == 0 ? cdx : mutate(cdx, rng);
        SCOPED_TRACE(i);
        ASSERT_NO_FATAL_FAILURE(exerciseTable(d, c));
    }
}

}  // namespace
}  // namespace korvalin::testing
