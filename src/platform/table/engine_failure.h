#pragma once
// How the engine fails: every failure is a TableError whose description starts with the
// kind's Portuguese name, and the file layer's errors become TableErrors at the one
// place where the engine calls it (io()).

#include <string>

#include "platform/table/file_io.h"
#include "platform/table/table.h"

namespace korvalin::platform::table {

// The Portuguese name of a kind of failure (Windows-1252).
std::string describe(Failure kind);

[[noreturn]] void fail(Failure kind, const std::string& what);
[[noreturn]] void damaged(const std::string& what);
[[noreturn]] void usage(const std::string& what);
[[noreturn]] void rethrowIo(const IoError& e);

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
