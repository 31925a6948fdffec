#include "platform/table/pack_journal.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <sstream>

namespace korvalin::platform::table {

namespace {

constexpr std::string_view kFirstLine = "korvalin pack 1\n";

std::array<std::uint32_t, 256> crcTable() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}

std::uint32_t crcUpdate(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    static const std::array<std::uint32_t, 256> table = crcTable();
    for (std::uint8_t b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc;
}

std::span<const std::uint8_t> bytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string line(const char* name, const FileDigest& d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %" PRIu64 " %08" PRIx32 "\n", name, d.size, d.crc);
    return buf;
}

std::string checkLine(std::string_view body) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "check %08" PRIx32 "\n", crc32(bytesOf(body)));
    return buf;
}

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes) { return crcUpdate(0xFFFFFFFFu, bytes) ^ 0xFFFFFFFFu; }

FileDigest digestOf(std::span<const std::uint8_t> bytes) { return {bytes.size(), crc32(bytes)}; }

bool holds(File& f, const FileDigest& digest) {
    if (f.size() != digest.size) return false;
    std::uint32_t crc = 0xFFFFFFFFu;
    std::vector<std::uint8_t> chunk(64 * 1024);
    for (std::uint64_t at = 0; at < digest.size;) {
        std::size_t n = f.readAt(at, chunk.data(), chunk.size());
        if (n == 0) return false;
        crc = crcUpdate(crc, std::span(chunk).first(n));
        at += n;
    }
    return (crc ^ 0xFFFFFFFFu) == digest.crc;
}

std::string journalText(const PackJournal& j) {
    std::string body(kFirstLine);
    body += line("table", j.table);
    if (j.index) body += line("index", *j.index);
    return body + checkLine(body);
}

std::optional<PackJournal> parseJournal(const std::string& text) {
    std::size_t check = text.rfind("check ");
    if (text.rfind(kFirstLine, 0) != 0 || check == std::string::npos) return std::nullopt;
    std::string body = text.substr(0, check);
    if (text.substr(check) != checkLine(body)) return std::nullopt;
    PackJournal j;
    bool table = false;
    std::istringstream in(body.substr(kFirstLine.size()));
    std::string name;
    FileDigest d;
    while (in >> name >> d.size >> std::hex >> d.crc >> std::dec) {
        if (name == "table" && !table) {
            j.table = d;
            table = true;
        } else if (name == "index" && !j.index) {
            j.index = d;
        } else {
            return std::nullopt;
        }
    }
    if (!table || !in.eof()) return std::nullopt;
    return j;
}

}  // namespace korvalin::platform::table
