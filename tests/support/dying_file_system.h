#pragma once
// The operating system's files, for a child process that is to die in the middle of a
// change: the k-th file operation from the moment it is armed ends the process at once
// (_exit, no destructor, no flush), as kill -9 would. When that operation is a write,
// the first `tornBytes` of its bytes reach the file first: a write torn by the kill.
//
//   testing::DyingFileSystem dying;   // installed for its lifetime
//   ABRE_DBF();
//   dying.arm(k);                     // the k-th operation from here kills the process
//   CAD_MDV();
//
// The parent then looks at the files that the dead child left (runAndMaybeDie).

#include <cstddef>
#include <functional>
#include <memory>

#include "platform/table/file_io.h"

namespace korvalin::testing {

class DyingFileSystem final : public platform::table::FileSystem {
public:
    // The exit code of a process that this file system ended.
    static constexpr int kDied = 77;

    DyingFileSystem();
    ~DyingFileSystem() override;

    void arm(long k, std::size_t tornBytes = 0) {
        dieAt_ = operations_ + k;
        tornBytes_ = tornBytes;
    }

    std::unique_ptr<platform::table::File> open(const std::filesystem::path& p, platform::table::OpenMode mode) override;
    bool exists(const std::filesystem::path& p) override;
    std::filesystem::path resolve(const std::filesystem::path& p) override;
    std::unique_ptr<platform::table::File> createLike(const std::filesystem::path& p, const std::filesystem::path& model) override;
    void replace(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void remove(const std::filesystem::path& p) override;
    std::vector<std::string> list(const std::filesystem::path& folder) override;
    bool stillNames(platform::table::File& f, const std::filesystem::path& p) override;

    // Counts one operation and ends the process when it is the armed one; a write ends
    // it itself, once its torn part has landed.
    void step(bool write = false);
    std::size_t tornBytes() const { return tornBytes_; }
    bool dying() const { return dieAt_ > 0 && operations_ == dieAt_; }

private:
    long operations_ = 0;
    long dieAt_ = 0;
    std::size_t tornBytes_ = 0;
};

}  // namespace korvalin::testing
