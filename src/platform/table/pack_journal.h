#pragma once
// The journal of a pack: written beside the table once the new table and index are
// complete and synced, before the first of them takes its place, and removed after the
// last. It names each new file's size and checksum, so that the next open finishes an
// interrupted pack only with files that the pack itself made: a "<table>.new" that
// something else put there matches no journal and is left alone.
//
// The journal is a few lines of text:
//   korvalin pack 1
//   table <size> <crc32>
//   index <size> <crc32>        (when the table has a structural index)
//   check <crc32 of the lines above>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/table/file_io.h"

namespace korvalin::platform::table {

struct FileDigest {
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    bool operator==(const FileDigest&) const = default;
};

struct PackJournal {
    FileDigest table;
    std::optional<FileDigest> index;
};

// CRC-32 (the polynomial of zip and PNG).
std::uint32_t crc32(std::span<const std::uint8_t> bytes);
FileDigest digestOf(std::span<const std::uint8_t> bytes);
// Whether the open file's whole content has this digest.
bool holds(File& f, const FileDigest& digest);

std::string journalText(const PackJournal& j);
// Nothing when the text is not a whole journal (torn, or not one at all).
std::optional<PackJournal> parseJournal(const std::string& text);

}  // namespace korvalin::platform::table
