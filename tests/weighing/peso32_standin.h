#pragma once
// Drives the stand-in "peso32.dll" (tools/peso32-standin) from a test: which build of it
// the program finds, the readings it answers with, and the calls it saw.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"

namespace korvalin::testing {

class Peso32StandIn {
public:
    // variant: "scale", "no-lepeso", "no-configurars", or "" for a folder without any.
    explicit Peso32StandIn(const std::string& variant = "scale")
        : dir_(makeDir()), folders_({variant.empty() ? dir_.string() : folderOf(variant)}) {
        setenv("PESO32_STANDIN_LOG", (dir_ / "calls.log").c_str(), 1);
        setenv("PESO32_STANDIN_SCRIPT", (dir_ / "readings.txt").c_str(), 1);
        script({});
    }
    ~Peso32StandIn() {
        unsetenv("PESO32_STANDIN_LOG");
        unsetenv("PESO32_STANDIN_SCRIPT");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    Peso32StandIn(const Peso32StandIn&) = delete;
    Peso32StandIn& operator=(const Peso32StandIn&) = delete;

    static std::string folderOf(const std::string& variant) {
        return std::string(KORVALIN_BINARY_DIR) + "/tools/peso32-standin/" + variant;
    }

    // The script lines (see tools/peso32-standin/peso32_standin.cpp for their forms).
    void script(const std::vector<std::string>& lines) const {
        std::ofstream f(dir_ / "readings.txt", std::ios::binary | std::ios::trunc);
        for (const auto& l : lines) f << l << '\n';
    }

    // No script: the stand-in reads the scale on the COM port of its mode string.
    void readFromPorts() const { unsetenv("PESO32_STANDIN_SCRIPT"); }

    // Every call the stand-in logged, in order.
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        std::ifstream f(dir_ / "calls.log", std::ios::binary);
        for (std::string line; std::getline(f, line);) out.push_back(line);
        return out;
    }
    int count(const std::string& call) const {
        int n = 0;
        for (const auto& c : calls()) n += (c == call);
        return n;
    }

    const std::filesystem::path& dir() const { return dir_; }

private:
    static std::filesystem::path makeDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "peso32-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        return tmpl;
    }

    std::filesystem::path dir_;
    platform::ScopedLibraryFolders folders_;
};

}  // namespace korvalin::testing
