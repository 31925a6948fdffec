// Input: 4 bytes (little-endian) giving the length of the table's bytes, the table's
// bytes, then the index's bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/table_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::size_t n = data[0] | (data[1] << 8) | (data[2] << 16) | (std::size_t{data[3]} << 24);
    if (n > size - 4) n = size - 4;
    korvalin::testing::FuzzBytes dbf(data + 4, data + 4 + n);
    korvalin::testing::FuzzBytes cdx(data + 4 + n, data + size);
    korvalin::testing::exerciseTable(dbf, cdx);
    return 0;
}

// Starts an empty corpus folder with a valid table and index, so that the mutations begin
// from files that open.
#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    namespace fs = std::filesystem;
    for (int i = *argc - 1; i > 0; --i) {
        std::string a = (*argv)[i];
        if (a.empty() || a[0] == '-') continue;
        std::error_code ec;
        if (!fs::is_directory(a, ec) || !fs::is_empty(a, ec)) break;
        auto [dbf, cdx] = korvalin::testing::fuzzSeed(300);
        std::ofstream out(fs::path(a) / "seed", std::ios::binary);
        std::uint32_t n = static_cast<std::uint32_t>(dbf.size());
        for (int k = 0; k < 4; ++k) out.put(static_cast<char>(n >> (8 * k)));
        out.write(reinterpret_cast<const char*>(dbf.data()), static_cast<std::streamsize>(dbf.size()));
        out.write(reinterpret_cast<const char*>(cdx.data()), static_cast<std::streamsize>(cdx.size()));
        break;
    }
    return 0;
}
