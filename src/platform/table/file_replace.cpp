#include "platform/table/file_replace.h"

namespace korvalin::platform::table {

std::filesystem::path besideTarget(FileSystem& fs, const std::filesystem::path& file, const char* suffix) {
    std::filesystem::path p = fs.resolve(file);
    p += suffix;
    return p;
}

std::unique_ptr<File> writeBeside(FileSystem& fs, const std::filesystem::path& file, const std::filesystem::path& staged,
                                  std::span<const std::uint8_t> bytes, bool lock) {
    std::unique_ptr<File> f = fs.createLike(staged, file);
    if (lock) f->lockExclusive();
    f->writeAt(0, bytes.data(), bytes.size());
    f->sync();
    return f;
}

void discard(FileSystem& fs, const std::filesystem::path& staged) noexcept {
    try {
        fs.remove(staged);
    } catch (const IoError&) {
    }
}

void overwrite(File& f, std::span<const std::uint8_t> bytes) {
    f.writeAt(0, bytes.data(), bytes.size());
    f.truncate(bytes.size());
    f.sync();
}

void replaceContent(FileSystem& fs, const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    std::filesystem::path target = fs.resolve(file);
    std::filesystem::path staged = besideTarget(fs, file, ".tmp");
    try {
        writeBeside(fs, file, staged, bytes).reset();
        // A folder that lets a new file in may still keep it from taking the name of a
        // file that another user owns (the sticky bit): that too ends in place.
        fs.replace(staged, target);
        return;
    } catch (const IoError& e) {
        if (e.kind != IoFailure::AccessDenied || !fs.exists(target)) throw;
        discard(fs, staged);
    }
    overwrite(*fs.open(target, OpenMode::ReadWrite), bytes);
}

}  // namespace korvalin::platform::table
