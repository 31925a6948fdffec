#pragma once
// An in-memory file system for the table engine, with fault injection: every operation
// first asks `fault`, which may throw an IoError to stand for a full disk, a refused
// rename or a process killed at that point.
//
//   testing::MemoryFileSystem mem;        // installed for its lifetime
//   mem.put("T.DBF", bytes);
//   mem.failFrom = 12;                    // the 12th operation and every later one fail
//   mem.tornBytes = 512;                  // ... and when the 12th is a write, 512 bytes of it land
//   mem.link("T.DBF", "shared/T.DBF");    // a symbolic link (relative to its folder)
//   mem.unwritableFolders.insert("ro");   // no file may be made, renamed or removed there

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/table/file_io.h"

namespace korvalin::testing {

class MemoryFileSystem final : public platform::table::FileSystem {
public:
    using Bytes = std::vector<std::uint8_t>;

    MemoryFileSystem();
    ~MemoryFileSystem() override;

    void put(const std::string& name, Bytes bytes);
    void put(const std::string& name, const std::string& bytes);
    bool has(const std::string& name) const;
    Bytes get(const std::string& name) const;
    // Files and links, by name.
    std::vector<std::string> names() const;
    void link(const std::string& name, const std::string& target);
    bool isLink(const std::string& name) const;

    // Folders (by name, "" for the current one) where the files may be written but no
    // file may be made, renamed or removed.
    std::set<std::string> unwritableFolders;

    // Operations counted so far; from failFrom on (1-based, 0 = never) each one throws.
    long operations = 0;
    // Bytes handed out by every read so far.
    std::uint64_t bytesRead = 0;
    long failFrom = 0;
    platform::table::IoFailure failureKind = platform::table::IoFailure::Other;
    // When the first operation that fails is a write, this many of its first bytes (at
    // most all of them) reach the file: a write torn by a kill or a lost power supply.
    std::size_t tornBytes = 0;
    // The size of every write so far, by the number of its operation.
    std::map<long, std::size_t> writeSizes;

    std::unique_ptr<platform::table::File> open(const std::filesystem::path& p, platform::table::OpenMode mode) override;
    bool exists(const std::filesystem::path& p) override;
    std::filesystem::path resolve(const std::filesystem::path& p) override;
    std::unique_ptr<platform::table::File> createLike(const std::filesystem::path& p, const std::filesystem::path& model) override;
    void replace(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void remove(const std::filesystem::path& p) override;
    std::vector<std::string> list(const std::filesystem::path& folder) override;
    bool stillNames(platform::table::File& f, const std::filesystem::path& p) override;

    // Called by the files as they work.
    void step(const char* what);
    std::set<const Bytes*> locked;

private:
    std::string follow(const std::filesystem::path& p) const;
    void mayChange(const std::filesystem::path& p) const;

    std::map<std::string, std::shared_ptr<Bytes>> files_;
    std::map<std::string, std::string> links_;
};

}  // namespace korvalin::testing
