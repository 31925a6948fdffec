// A stand-in for the scale vendor's "peso32.dll": the same two exports with C linkage.
//
// Scripted (tests): PESO32_STANDIN_SCRIPT names a file of readings, one a line, that
// successive LePeso calls write in order; after the last line the last one repeats.
//   text        the text, then a NUL
//   raw:text    the text without any terminator
//   none:       LePeso writes nothing at all
// In text, \0 \t \r \n \\ and \xHH stand for those bytes. A reading longer than 255
// characters is cut to 255. Faulty libraries, for the program's guards:
//   fill:N      N bytes '9' from the start of the buffer, however many it holds
//   below:N     one byte N bytes before the start of the buffer
//   abort:      abort() inside LePeso
// PESO32_STANDIN_MODE_FILL=N makes ConfiguraRs write N bytes 'x' over its mode string.
// PESO32_STANDIN_LOG names a file to which every call is appended as a line ("load",
// "ConfiguraRs <mode>", "LePeso", "unload"); with it, the script goes on across loads
// from where the previous load stopped, since it counts the LePeso lines already there.
//
// Not scripted (demo): ConfiguraRs opens the COM port of the mode string and LePeso
// returns the latest line that the scale sent (see scale_reader.h).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../common/escapes.h"
#include "scale_reader.h"

#define PESO32_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr std::size_t kRoom = 255;

struct Reading {
    std::string bytes;
    bool terminated = true;
    bool writes = true;
    long below = 0;  // a byte this far before the buffer, instead of a reading
    bool aborts = false;
};

using korvalin::tools::unescape;

Reading parse(const std::string& line) {
    Reading r;
    if (line.rfind("none:", 0) == 0) {
        r.writes = false;
    } else if (line.rfind("fill:", 0) == 0) {
        r.bytes.assign(std::strtoul(line.c_str() + 5, nullptr, 10), '9');
        r.terminated = false;
        return r;
    } else if (line.rfind("below:", 0) == 0) {
        r.below = std::strtol(line.c_str() + 6, nullptr, 10);
        return r;
    } else if (line.rfind("abort:", 0) == 0) {
        r.aborts = true;
        return r;
    } else if (line.rfind("raw:", 0) == 0) {
        r.bytes = unescape(line.substr(4));
        r.terminated = false;
    } else {
        r.bytes = unescape(line);
    }
    if (r.bytes.size() > kRoom) r.bytes.resize(kRoom);
    return r;
}

const char* env(const char* name) {
    const char* v = std::getenv(name);
    return (v && *v) ? v : nullptr;
}

void logLine(const std::string& line) {
    const char* path = env("PESO32_STANDIN_LOG");
    if (!path) return;
    if (std::FILE* f = std::fopen(path, "ab")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

std::size_t readingsAlreadyServed() {
    static std::size_t servedThisLoad = 0;
    const char* path = env("PESO32_STANDIN_LOG");
    if (!path) return servedThisLoad++;
    std::ifstream log(path, std::ios::binary);
    std::size_t n = 0;
    for (std::string line; std::getline(log, line);)
        if (line == "LePeso") ++n;
    return n;
}

[[maybe_unused]] std::optional<Reading> scriptedReading() {
    const char* path = env("PESO32_STANDIN_SCRIPT");
    if (!path) return std::nullopt;
    std::vector<std::string> lines;
    std::ifstream script(path, std::ios::binary);
    for (std::string line; std::getline(script, line);) lines.push_back(line);
    if (lines.empty()) return Reading{};  // an empty script answers empty readings
    std::size_t n = readingsAlreadyServed();
    return parse(lines[n < lines.size() ? n : lines.size() - 1]);
}

peso32::ScaleReader& scale() {
    static peso32::ScaleReader reader;
    return reader;
}

__attribute__((constructor)) void onLoad() { logLine("load"); }
__attribute__((destructor)) void onUnload() { logLine("unload"); }

}  // namespace

#ifndef PESO32_WITHOUT_CONFIGURARS
PESO32_EXPORT std::int32_t ConfiguraRs(char* mode) {
    logLine(std::string("ConfiguraRs ") + (mode ? mode : ""));
    if (const char* fill = env("PESO32_STANDIN_MODE_FILL"); fill && mode)
        std::memset(mode, 'x', std::strtoul(fill, nullptr, 10));
    if (env("PESO32_STANDIN_SCRIPT")) return 0;
    return scale().configure(mode ? mode : "");
}
#endif

#ifndef PESO32_WITHOUT_LEPESO
PESO32_EXPORT std::int32_t LePeso(char* buffer) {
    std::optional<Reading> r = scriptedReading();
    logLine("LePeso");
    if (!buffer) return -1;
    if (!r) {
        std::string reading = scale().latestReading();
        if (reading.size() > kRoom) reading.resize(kRoom);
        std::memcpy(buffer, reading.c_str(), reading.size() + 1);
        return 0;
    }
    if (!r->writes) return 0;
    if (r->aborts) std::abort();
    if (r->below > 0) {
        *(static_cast<volatile char*>(buffer) - r->below) = '9';
        return 0;
    }
    std::memcpy(buffer, r->bytes.data(), r->bytes.size());
    if (r->terminated) buffer[r->bytes.size()] = '\0';
    return 0;
}
#endif
