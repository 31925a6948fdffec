#pragma once
// The file operations the table engine needs, behind a small interface so that tests
// can inject short reads, full disks, refused renames and locks held elsewhere.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace korvalin::platform::table {

// Why a file operation failed, as far as the engine needs to tell it apart.
enum class IoFailure {
    Missing,       // no such file
    InUse,         // the exclusive lock is held by someone else
    AccessDenied,  // permissions
    NoSpace,       // the disk is full
    Other,
};

struct IoError {
    IoFailure kind;
    std::string what;  // for the log: the operation, the file and why, in Portuguese (Windows-1252)
};

// One open file. Every call throws IoError on failure.
class File {
public:
    virtual ~File() = default;
    virtual std::uint64_t size() = 0;
    // Reads up to n bytes at offset; returns how many were read (fewer only at the end).
    virtual std::size_t readAt(std::uint64_t offset, void* data, std::size_t n) = 0;
    // Writes all n bytes at offset or throws.
    virtual void writeAt(std::uint64_t offset, const void* data, std::size_t n) = 0;
    virtual void truncate(std::uint64_t size) = 0;
    // Makes everything written so far durable.
    virtual void sync() = 0;
    // Takes the exclusive lock without waiting (IoFailure::InUse when held elsewhere).
    virtual void lockExclusive() = 0;
};

enum class OpenMode {
    ReadWrite,  // an existing file
    CreateNew,  // a new file; fails when one exists
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual std::unique_ptr<File> open(const std::filesystem::path& p, OpenMode mode) = 0;
    virtual bool exists(const std::filesystem::path& p) = 0;
    // The file that `p` names once symbolic links are followed (`p` itself when it is no
    // link or names nothing yet). A new content is built beside that file, so that the
    // rename which puts it in place replaces the file and leaves a link a link.
    virtual std::filesystem::path resolve(const std::filesystem::path& p) = 0;
    // Makes `p` a new, empty file (a leftover of that name goes first) that carries the
    // identity of the existing file `model`: its permission bits, its extended attributes
    // (the DOS marks among them), and its owner and group as far as this process may set
    // them. When `model` names nothing, `p` is a plain new file. A folder that refuses new
    // files gives IoFailure::AccessDenied.
    virtual std::unique_ptr<File> createLike(const std::filesystem::path& p, const std::filesystem::path& model) = 0;
    // Replaces `to` with `from` in one step and makes the change durable.
    virtual void replace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual void remove(const std::filesystem::path& p) = 0;
    // The names of the entries of a folder (for the case-blind name look-up).
    virtual std::vector<std::string> list(const std::filesystem::path& folder) = 0;
    // True when `f`, opened from `p`, is still the file that `p` names (a lock taken on
    // a file that was replaced meanwhile holds nothing).
    virtual bool stillNames(File& f, const std::filesystem::path& p) = 0;
};

// The operating system's files (POSIX; the lock is flock, which a second process hits).
FileSystem& osFileSystem();

}  // namespace korvalin::platform::table
