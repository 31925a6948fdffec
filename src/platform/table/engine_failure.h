#pragma once
// How the engine fails: every failure is a TableError whose description starts with the
// kind's Portuguese name, and the file layer's errors become TableErrors at the one
// place where the engine calls it (io()). Descriptions are Windows-1252 throughout, as
// every text the system writes: literals are `_w`, file names are converted.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/table/file_io.h"
#include "platform/table/table.h"

namespace korvalin::platform::table {

// The Portuguese name of a kind of failure.
std::string describe(Failure kind);

// A file name as a description shows it: the operating system's UTF-8 name in
// Windows-1252.
std::string nameOf(const std::filesystem::path& p);

template <class... Parts>
std::string joined(const Parts&... parts) {
    std::string s;
    (s.append(std::string_view(parts)), ...);
    return s;
}

[[noreturn]] void fail(Failure kind, std::string_view what);
[[noreturn]] void rethrowIo(const IoError& e);

template <class... Parts>
[[noreturn]] void damaged(const Parts&... parts) {
    fail(Failure::Damaged, joined(parts...));
}
template <class... Parts>
[[noreturn]] void usage(const Parts&... parts) {
    fail(Failure::Usage, joined(parts...));
}

// Runs a file operation, turning the file layer's errors into the engine's.
template <class F>
auto io(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const IoError& e) {
        rethrowIo(e);
    }
}

}  // namespace korvalin::platform::table
