#pragma once
// Shared by the seeded mutation test and the libFuzzer target: valid seed files, and one
// run that opens a (possibly hostile) table with its index and walks it every way.

#include <cstdint>
#include <utility>
#include <vector>

namespace korvalin::testing {

using FuzzBytes = std::vector<std::uint8_t>;

// A table of `records` records with tags on a character and a numeric field: the .dbf
// and the .cdx bytes.
std::pair<FuzzBytes, FuzzBytes> fuzzSeed(int records);

// Opens F.DBF (and F.CDX when cdx is not empty) from memory and exercises reading,
// seeking, writing, committing and packing. A TableError is the expected end for a
// damaged file; anything else escapes. Aborts when a walk does not end.
void exerciseTable(const FuzzBytes& dbf, const FuzzBytes& cdx);

}  // namespace korvalin::testing
