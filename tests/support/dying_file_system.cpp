/*
 * A table file system that counts every call and can end the process partway through. Each call,
 * on the system or on a file it opened, first calls step() and is then passed to the OS file
 * system. The system installs itself as the table layer's file system for its lifetime. Once
 * dying() holds, the next step exits with kDied. A write is the exception: it first lands at most
 * tornBytes() of its data, leaving a torn write on disk.
 */
#include "support/dying_file_system.h"

#include <unistd.h>

#include <algorithm>

#include "platform/table/table.h"

namespace korvalin::testing {

namespace table = platform::table;

namespace {

class DyingFile final : public table::File {
public:
    DyingFile(DyingFileSystem& fs, std::unique_ptr<table::File> inner) : fs_(fs), inner(std::move(inner)) {}

    std::uint64_t size() override {
        fs_.step();
        return inner->size();
    }
    std::size_t readAt(std::uint64_t offset, void* data, std::size_t n) override {
        fs_.step();
        return inner->readAt(offset, data, n);
    }
    void writeAt(std::uint64_t offset, const void* data, std::size_t n) override {
        // The armed write lands its torn part and then the process is gone.
        fs_.step(true);
        // With n = 100 and tornBytes() = 10, only the first 10 bytes reach the file.
        if (fs_.dying()) {
            inner->writeAt(offset, data, std::min(n, fs_.tornBytes()));
            ::_exit(DyingFileSystem::kDied);
        }
        inner->writeAt(offset, data, n);
    }
    void truncate(std::uint64_t size) override {
        fs_.step();
        inner->truncate(size);
    }
    void sync() override {
        fs_.step();
        inner->sync();
    }
    void lockExclusive() override {
        fs_.step();
        inner->lockExclusive();
    }

private:
    // The system must outlive every file it wraps.
    DyingFileSystem& fs_;

public:
    // Public so that stillNames can hand the underlying file to the OS file system.
    std::unique_ptr<table::File> inner;
};

}  // namespace

DyingFileSystem::DyingFileSystem() { table::setFileSystem(this); }
DyingFileSystem::~DyingFileSystem() { table::setFileSystem(nullptr); }

// _exit skips destructors and atexit handlers, so nothing is flushed or closed in an orderly way.
void DyingFileSystem::step(bool write) {
    ++operations_;
    // A write dies in writeAt, after its torn part has landed.
    if (dying() && !write) ::_exit(kDied);
}

std::unique_ptr<table::File> DyingFileSystem::open(const std::filesystem::path& p, table::OpenMode mode) {
    step();
    return std::make_unique<DyingFile>(*this, table::osFileSystem().open(p, mode));
}
bool DyingFileSystem::exists(const std::filesystem::path& p) {
    step();
    return table::osFileSystem().exists(p);
}
std::filesystem::path DyingFileSystem::resolve(const std::filesystem::path& p) {
    step();
    return table::osFileSystem().resolve(p);
}
std::unique_ptr<table::File> DyingFileSystem::createLike(const std::filesystem::path& p, const std::filesystem::path& model) {
    step();
    return std::make_unique<DyingFile>(*this, table::osFileSystem().createLike(p, model));
}
void DyingFileSystem::replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    step();
    table::osFileSystem().replace(from, to);
}
void DyingFileSystem::remove(const std::filesystem::path& p) {
    step();
    table::osFileSystem().remove(p);
}
std::vector<std::string> DyingFileSystem::list(const std::filesystem::path& folder) {
    step();
    return table::osFileSystem().list(folder);
}
// f must be a DyingFile from this system, because the static_cast is unchecked.
bool DyingFileSystem::stillNames(table::File& f, const std::filesystem::path& p) {
    step();
    return table::osFileSystem().stillNames(*static_cast<DyingFile&>(f).inner, p);
}


}  // namespace korvalin::testing
