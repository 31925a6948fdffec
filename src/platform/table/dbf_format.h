#pragma once
// The dBase table layout (dBase III+ / FoxPro), every offset in one place.
//
//   file   = header, field descriptors, terminator, [backlink], records, [EOF mark]
//   record = deletion flag (' ' or '*') followed by the fields' bytes in field order

#include <cstddef>
#include <cstdint>

namespace korvalin::platform::table::dbf {

// Table header (32 bytes). Integers are little-endian.
inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::size_t kVersion = 0;        // 1 byte: format and memo flags
inline constexpr std::size_t kUpdateYear = 1;     // 1 byte: year - 1900
inline constexpr std::size_t kUpdateMonth = 2;    // 1 byte
inline constexpr std::size_t kUpdateDay = 3;      // 1 byte
inline constexpr std::size_t kRecordCount = 4;    // 4 bytes
inline constexpr std::size_t kHeaderLength = 8;   // 2 bytes: offset of the first record
inline constexpr std::size_t kRecordLength = 10;  // 2 bytes: deletion flag included
inline constexpr std::size_t kTableFlags = 28;    // 1 byte: FoxPro flags
inline constexpr std::size_t kCodePage = 29;      // 1 byte: language driver mark

// Field descriptor (32 bytes each, from offset 32).
inline constexpr std::size_t kFieldSize = 32;
inline constexpr std::size_t kFieldName = 0;       // 11 bytes, NUL-padded
inline constexpr std::size_t kFieldNameSize = 11;
inline constexpr std::size_t kFieldType = 11;      // 1 byte: C N F D L M ...
inline constexpr std::size_t kFieldOffset = 12;    // 4 bytes: FoxPro's displacement in the record
inline constexpr std::size_t kFieldWidth = 16;     // 1 byte
inline constexpr std::size_t kFieldDecimals = 17;  // 1 byte
inline constexpr std::size_t kFieldFlags = 18;     // 1 byte (Visual FoxPro)

inline constexpr std::uint8_t kTerminator = 0x0D;  // ends the field descriptors
inline constexpr std::uint8_t kEndOfFile = 0x1A;   // after the last record
inline constexpr std::uint8_t kLiveRecord = ' ';
inline constexpr std::uint8_t kDeletedRecord = '*';

// Version bytes the engine reads: dBase III, FoxBASE+/dBase III with memo, dBase IV with
// memo, FoxPro with memo, Visual FoxPro (with and without auto-increment).
inline constexpr std::uint8_t kVersionDbase3 = 0x03;
inline constexpr std::uint8_t kKnownVersions[] = {0x03, 0x83, 0x8B, 0xF5, 0x30, 0x31};
// Visual FoxPro tables keep a 263-byte database backlink after the terminator.
inline constexpr std::size_t kVfpBacklinkSize = 263;
inline constexpr std::size_t backlinkSize(std::uint8_t version) {
    return version == 0x30 || version == 0x31 ? kVfpBacklinkSize : 0;
}

inline constexpr std::uint8_t kFlagStructuralIndex = 0x01;  // the table has its .cdx

inline constexpr int kMaxFields = 255;
inline constexpr int kMaxCharWidth = 254;
inline constexpr int kMaxNumberWidth = 20;

}  // namespace korvalin::platform::table::dbf
