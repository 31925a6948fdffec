#pragma once
// The FoxPro compound index (.cdx) layout, every offset in one place.
//
// The file is a tag directory followed by one compact index per tag. The directory is
// itself a compact index (its header options carry kOptionStructure) whose leaf keys
// are the tag names and whose "record numbers" are the file offsets of the tags' own
// headers. Every header is 1024 bytes (two pages); every node is one 512-byte page.
//
// Byte order is mixed: header fields and node headers are little-endian; in interior
// nodes the record number and the child pointer after each key are big-endian; in leaf
// nodes each entry is a little-endian bit field (record number | duplicate count |
// trailing count) whose widths the node's own masks give.

#include <cstddef>
#include <cstdint>

namespace korvalin::platform::table::cdx {

inline constexpr std::size_t kPageSize = 512;
inline constexpr std::size_t kHeaderPages = 2;  // header + key expression pool

// Index header.
inline constexpr std::size_t kRootNode = 0;         // 4 bytes: file offset of the root
inline constexpr std::size_t kFreeList = 4;         // 4 bytes: -1 when none
inline constexpr std::size_t kVersionCount = 8;     // 4 bytes: change counter
inline constexpr std::size_t kKeyLength = 12;       // 2 bytes
inline constexpr std::size_t kOptions = 14;         // 1 byte: kOption... bits
inline constexpr std::size_t kSignature = 15;       // 1 byte
inline constexpr std::size_t kSortOrder = 502;      // 2 bytes: 0 ascending, 1 descending
inline constexpr std::size_t kTotalExprLength = 504;  // 2 bytes: key + FOR pool used
inline constexpr std::size_t kForExprLength = 506;  // 2 bytes: FOR expression, NUL included
inline constexpr std::size_t kKeyExprLength = 510;  // 2 bytes: key expression, NUL included
inline constexpr std::size_t kExprPool = 512;       // key expression, NUL, FOR expression, NUL
inline constexpr std::size_t kExprPoolSize = 512;

inline constexpr std::uint8_t kOptionUnique = 0x01;
inline constexpr std::uint8_t kOptionFor = 0x08;
inline constexpr std::uint8_t kOptionCompact = 0x20;
inline constexpr std::uint8_t kOptionCompound = 0x40;
inline constexpr std::uint8_t kOptionStructure = 0x80;  // the tag directory
inline constexpr std::uint8_t kSignatureValue = 0x01;

inline constexpr std::size_t kTagNameLength = 10;  // key length of the tag directory

// Node header, both kinds.
inline constexpr std::size_t kNodeAttributes = 0;  // 2 bytes: kAttr... bits
inline constexpr std::size_t kNodeKeyCount = 2;    // 2 bytes
inline constexpr std::size_t kNodeLeft = 4;        // 4 bytes: left sibling, -1 when none
inline constexpr std::size_t kNodeRight = 8;       // 4 bytes: right sibling, -1 when none
inline constexpr std::uint16_t kAttrRoot = 0x01;
inline constexpr std::uint16_t kAttrLeaf = 0x02;

// Interior node: from kInteriorKeys, per key: key bytes, record number (4, big-endian),
// child node offset (4, big-endian).
inline constexpr std::size_t kInteriorKeys = 12;
inline constexpr std::size_t kInteriorSpace = kPageSize - kInteriorKeys;  // 500

// Leaf node.
inline constexpr std::size_t kLeafFreeSpace = 12;      // 2 bytes: unused bytes of the key area
inline constexpr std::size_t kLeafRecnoMask = 14;      // 4 bytes
inline constexpr std::size_t kLeafDupMask = 18;        // 1 byte
inline constexpr std::size_t kLeafTrailMask = 19;      // 1 byte
inline constexpr std::size_t kLeafRecnoBits = 20;      // 1 byte
inline constexpr std::size_t kLeafDupBits = 21;        // 1 byte
inline constexpr std::size_t kLeafTrailBits = 22;      // 1 byte
inline constexpr std::size_t kLeafEntrySize = 23;      // 1 byte: bytes per entry
inline constexpr std::size_t kLeafEntries = 24;        // entries grow up from here, key
                                                       // bytes grow down from the page end
inline constexpr std::size_t kLeafSpace = kPageSize - kLeafEntries;  // 488

inline constexpr std::uint32_t kNoNode = 0xFFFFFFFF;

// Longest key this engine accepts: an interior node must hold at least two keys.
inline constexpr std::size_t kMaxKeyLength = (kInteriorSpace / 2) - 8;  // 242

}  // namespace korvalin::platform::table::cdx
