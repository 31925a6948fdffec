#pragma once
// A file's bytes as the tests compare them.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace korvalin::testing {

// The whole file; empty when it cannot be read.
inline std::string fileContents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace korvalin::testing
