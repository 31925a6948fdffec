#pragma once
// The work area of one open table, private to the engine. The table's header and
// records are held in memory; every change to a record the file holds is written
// through to the file at once, and appended records reach it whole at the commit;
// each tag's keys are held in memory (key_index.h) and the index file is written whole
// when it changed. The class is one, its work lies in one file per idea:
//
//   dbf_records.cpp       opening, the header and the records, reading and writing fields
//   navigation.cpp        the current record: movement, seeks, the visible records
//   structural_index.cpp  the tags: their keys, kept in step with the records, and the
//                         index file read, checked against the table and written
//   pack.cpp              pack, and finishing a pack that a crash interrupted
//   work_areas.cpp        the open work areas and the engine's free functions

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/table/dbf_format.h"
#include "platform/table/file_io.h"
#include "platform/table/key_index.h"
#include "platform/table/table.h"

namespace korvalin::platform::table {

namespace cdx {
struct TagImage;
}

struct Tag {
    std::string name;
    std::string expression;
    int field = -1;
    bool numeric = false;
    std::size_t keyLength = 0;
    KeyIndex entries;
};

// The key of a number in a numeric tag: bytes that sort as the numbers do.
std::string numericKey(double v);

// Today as the dBase header stores it: year - 1900 (mod 256), month, day.
std::string todayStamp();

class DbfArea final : public WorkArea {
public:
    DbfArea(std::filesystem::path path, std::string alias) : path_(std::move(path)), alias_(std::move(alias)) {}

    void open(const UseOptions& options);
    // Commits and releases the files; used by closeAll.
    void close() noexcept;

    // --- WorkArea
    const std::string& alias() const override { return alias_; }
    const std::filesystem::path& path() const override { return path_; }
    int fieldCount() const override { return static_cast<int>(fields_.size()); }
    const FieldInfo& field(int i) const override;
    int fieldIndex(std::string_view name) const override;

    void goTop() override;
    void goBottom() override;
    void skip(long n) override;
    bool eof() const override { return eof_; }
    bool bof() const override { return bof_; }
    std::uint32_t recNo() const override { return eof_ ? count_ + 1 : rec_; }
    void goTo(std::uint32_t r) override;
    std::uint32_t recordCount() const override { return count_; }
    std::vector<std::uint32_t> visibleRecords() const override;
    std::size_t visibleCount() const override;

    bool seek(std::string_view key) override;
    bool found() const override { return found_; }
    void createTag(std::string_view tagName, std::string_view keyExpression) override;
    void openIndex(const std::filesystem::path& indexFile) override;
    void setOrder(std::string_view tagName) override;
    std::string order() const override;
    std::vector<TagInfo> tags() const override;
    bool hasIndexFile() const override { return cdxOpen_; }

    text::Number number(int i) const override;
    std::string text(int i) const override;
    void write(int i, std::string_view value) override;
    void write(int i, double value) override;

    void appendBlank() override;
    bool lockRecord() override;
    void unlock() override;
    void markDeleted() override;
    bool deleted() const override { return !eof_ && isDeleted(rec_); }
    void commit() override;
    void pack() override;

private:
    // --- Header and records (dbf_records.cpp)
    void load();
    void checkField(int i) const;
    std::uint8_t* recordAt(std::uint32_t r) { return records_.data() + std::size_t{r - 1} * recLen_; }
    const std::uint8_t* recordAt(std::uint32_t r) const { return records_.data() + std::size_t{r - 1} * recLen_; }
    bool isDeleted(std::uint32_t r) const { return *recordAt(r) == dbf::kDeletedRecord; }
    std::string_view fieldBytes(int i) const;
    void store(int i, const std::string& v);
    void touch();
    void writeHeader();
    void writeAppended();

    // --- Position (navigation.cpp)
    using It = KeyIndex::const_iterator;
    void place(std::uint32_t r);
    void placeAt(It it);
    It firstVisible(It it) const;
    std::optional<It> lastVisibleBefore(It it) const;

    // --- Tags and the index file (structural_index.cpp)
    Tag makeTag(const std::string& name, const std::string& expression) const;
    std::string keyOf(const Tag& t, std::uint32_t r) const;
    KeyList allKeys(const Tag& t) const;
    // The tag's keys from the file when they are exactly the records' keys, else the
    // records' own keys (and the index is due to be written).
    KeyList keysFromFile(const Tag& t, cdx::TagImage& image);
    // Brings every tag on field i in step after the record's field changed from the
    // bytes that gave the keys oldKeys (one per tag, empty for the tags on other fields).
    void rekey(int i, const std::vector<std::string>& oldKeys);
    void loadIndex();
    void writeIndex();
    std::vector<std::uint8_t> indexImage(const std::vector<Tag>& tags) const;

    // --- Pack (pack.cpp)
    void finishInterruptedPack();

    std::filesystem::path path_;
    std::filesystem::path cdxPath_;
    std::string alias_;
    std::unique_ptr<File> file_;
    std::vector<std::uint8_t> header_;  // the whole header area, descriptors included
    std::vector<FieldInfo> fields_;
    std::vector<std::size_t> offsets_;  // of each field in the record (flag byte = 0)
    std::size_t headerLen_ = 0;
    std::size_t recLen_ = 0;
    std::uint32_t count_ = 0;
    std::uint32_t inFile_ = 0;  // records the file holds; those after them await the commit
    std::vector<std::uint8_t> records_;

    std::vector<Tag> tags_;
    bool cdxOpen_ = false;
    bool cdxDirty_ = false;
    int order_ = -1;

    std::uint32_t rec_ = 1;
    std::string posKey_;  // the current record's key in the controlling order, weighed
    bool eof_ = true;
    bool bof_ = true;
    bool found_ = false;
    std::set<std::uint32_t> locks_;
    bool changed_ = false;  // the table file has changes that no commit has synced yet
};

}  // namespace korvalin::platform::table
