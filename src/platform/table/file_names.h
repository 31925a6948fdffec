#pragma once
// The engine's file names: found as Windows finds them, and the name of the structural
// index that belongs to a table. (Where a file's new content is built: file_replace.h.)

#include <filesystem>

namespace korvalin::platform::table {

// The file system every operation of the engine works through: the one installed with
// setFileSystem(), else the operating system's.
class FileSystem;
FileSystem& files();

// The exact name first, else the one entry of the folder whose name differs only in
// letter case (the first in byte order when several do); the name unchanged when none.
std::filesystem::path resolveName(const std::filesystem::path& p);

// The name with a suffix after its extension ("T.DBF" + ".new" is "T.DBF.new").
std::filesystem::path withSuffix(const std::filesystem::path& p, const char* suffix);

// The structural index beside a table: same stem, ".cdx" in the letter case of the
// table's own extension.
std::filesystem::path structuralIndexFor(const std::filesystem::path& table);

}  // namespace korvalin::platform::table
