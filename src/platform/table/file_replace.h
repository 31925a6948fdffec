#pragma once
// New contents for files that exist already, put in place so that each file stays what
// it was: a symbolic link stays a link (the file it leads to gets the new content), and
// the file keeps its permission bits, its owner and group and its extended attributes.
//
// The crash-safe way builds the whole new content as a new file beside the file that the
// name resolves to, made like it (FileSystem::createLike), syncs it and renames it over
// the old one: a crash leaves the old or the new content, never a mix. A folder that
// refuses this (IoFailure::AccessDenied: a folder the user may not write) leaves only the
// other way: the file's own bytes are overwritten and synced, and a crash in the middle
// of that leaves a mix.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "platform/table/file_io.h"

namespace korvalin::platform::table {

// "<the file that `file` resolves to><suffix>": where a new content of `file` is built.
std::filesystem::path besideTarget(FileSystem& fs, const std::filesystem::path& file, const char* suffix);

// Writes `bytes` as the whole of the new file `staged`, made like `file`, and syncs it;
// with `lock` the new file is locked exclusively before anything is written. Returns
// it still open.
std::unique_ptr<File> writeBeside(FileSystem& fs, const std::filesystem::path& file, const std::filesystem::path& staged,
                                  std::span<const std::uint8_t> bytes, bool lock = false);

// Removes a new file that will not be used; one the folder keeps is left to the next
// open's clean-up.
void discard(FileSystem& fs, const std::filesystem::path& staged) noexcept;

// Makes `bytes` the whole content of the open file and syncs it. Not crash-safe.
void overwrite(File& f, std::span<const std::uint8_t> bytes);

// Gives `file` the content `bytes`: through "<target>.tmp" and a rename where the
// folder allows it, in place where it does not. A file that does not exist yet is made
// (through the rename only).
void replaceContent(FileSystem& fs, const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

}  // namespace korvalin::platform::table
