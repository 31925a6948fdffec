#pragma once
// The table engine: dBase tables (.dbf) with a FoxPro-style compound structural index
// (.cdx), reached through work areas selected by alias.
//
// The engine keeps the system's global switches fixed: records marked deleted are never
// visited (no movement, seek or listing lands on one), and opening a table also opens
// the compound index of the same name beside it when that file exists. Keys of
// character tags are the field's raw bytes, blank-padded to the field's width, ordered by
// text::compare (the code page 850 letter order); equal keys keep record-number order.
//
// Every failure is a TableError with a kind; nothing here shows a message or exits.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "platform/internal_error.h"

namespace korvalin::platform::table {

class FileSystem;

// Table formats the engine can be told to use. Only one exists: the default.
enum class Driver { DbfCdx };
void setDefaultDriver(Driver d);
Driver defaultDriver();

enum class Failure {
    Missing,       // the table file does not exist
    InUse,         // another process holds the table open (the exclusive lock is taken)
    AccessDenied,  // the operating system refused reading or writing
    Damaged,       // the file is not a table or index this engine can read
    Unsupported,   // a valid file using a feature the engine does not offer
    NoSpace,       // the disk is full
    Other,         // any other operating-system failure
    Usage,         // an operation the current state does not allow (no such field...)
};

// Description in Portuguese (Windows-1252), ready for "error.log".
class TableError : public InternalError {
public:
    TableError(Failure kind, const std::string& description)
        : InternalError(description), kind_(kind) {}
    Failure kind() const { return kind_; }

private:
    Failure kind_;
};

struct FieldInfo {
    std::string name;  // as stored, upper case, at most 10 characters
    char type = 'C';   // 'C' character, 'N' numeric, 'F' float, 'D' date, 'L' logical, ...
    int width = 0;
    int decimals = 0;
    bool isNumber() const { return type == 'N' || type == 'F'; }
};

struct TagInfo {
    std::string name;        // upper case
    std::string expression;  // the key expression as stored
};

// One open table. Obtained from use() or select(); valid until it is closed.
class WorkArea {
public:
    virtual ~WorkArea() = default;

    virtual const std::string& alias() const = 0;
    virtual const std::filesystem::path& path() const = 0;

    // --- Structure, in the table's own field order (indexes from 0).
    virtual int fieldCount() const = 0;
    virtual const FieldInfo& field(int index) const = 0;
    // -1 when the table has no field of that name (compared without regard to case).
    virtual int fieldIndex(std::string_view name) const = 0;

    // --- Position. recNo() is the physical record number (1-based); at the end it is
    // recordCount() + 1.
    virtual void goTop() = 0;
    virtual void goBottom() = 0;
    // Moves n visible records in the controlling order (negative goes back). Running
    // past the last sets eof(); before the first stays on the first and sets bof().
    virtual void skip(long n = 1) = 0;
    virtual bool eof() const = 0;
    virtual bool bof() const = 0;
    virtual std::uint32_t recNo() const = 0;
    // Goes to a physical record; a deleted or out-of-range one leaves the area at the end.
    virtual void goTo(std::uint32_t recNo) = 0;
    // Physical records in the file, deleted ones included.
    virtual std::uint32_t recordCount() const = 0;
    // The record numbers of every visible record, in the controlling order (for lists
    // and the grid).
    virtual std::vector<std::uint32_t> visibleRecords() const = 0;
    virtual std::size_t visibleCount() const = 0;

    // --- Index. A seek looks for the key in the controlling order: the key is padded
    // with blanks to the key's length and must match it whole (a key that begins a
    // longer one never finds the longer one). Found: the first visible match. Not
    // found: the area is at the end.
    virtual bool seek(std::string_view key) = 0;
    virtual bool found() const = 0;
    // Creates (or replaces) a tag in the table's own compound index, creating that file
    // when missing; the new tag becomes the controlling order. The key expression is a
    // field name.
    virtual void createTag(std::string_view tagName, std::string_view keyExpression) = 0;
    // Opens an index file for this table. When it is the structural index, already
    // open, this only makes its first tag the controlling order if none controls yet.
    virtual void openIndex(const std::filesystem::path& indexFile) = 0;
    // Selects the controlling order by tag name; an empty name gives record order.
    virtual void setOrder(std::string_view tagName) = 0;
    // The controlling tag's name; empty in record order.
    virtual std::string order() const = 0;
    virtual std::vector<TagInfo> tags() const = 0;
    virtual bool hasIndexFile() const = 0;

    // --- Fields of the current record. At the end, numbers read 0 and texts blanks.
    // A number keeps its field's width and decimals; a never-filled one reads 0.
    virtual text::Number number(int index) const = 0;
    text::Number number(std::string_view name) const { return number(requireField(name)); }
    // Character fields as stored (Windows-1252, blank-padded); other kinds as their raw
    // bytes.
    virtual std::string text(int index) const = 0;
    std::string text(std::string_view name) const { return text(requireField(name)); }
    // A text is cut to (or padded to) the field's width; a number that does not fit the
    // field's width is stored as asterisks, as dBase does.
    virtual void write(int index, std::string_view value) = 0;
    virtual void write(int index, double value) = 0;
    void write(std::string_view name, std::string_view value) { write(requireField(name), value); }
    void write(std::string_view name, const char* value) { write(requireField(name), std::string_view(value)); }
    void write(std::string_view name, double value) { write(requireField(name), value); }

    // --- Changes.
    // Appends a blank record (numbers 0, texts blanks) that becomes the current one. It
    // reaches the file whole, with what was written into its fields, at the commit.
    virtual void appendBlank() = 0;
    // Record locks; with the exclusive open every lock is granted.
    virtual bool lockRecord() = 0;
    virtual void unlock() = 0;
    // Marks the current record deleted; it stays in the file until pack().
    virtual void markDeleted() = 0;
    virtual bool deleted() const = 0;
    // Writes every change of the table and its index to disk before it returns.
    virtual void commit() = 0;
    // Removes the deleted records and rebuilds every tag, building the new files beside
    // the old ones and renaming them into place; the exclusive hold is kept. The files
    // keep their links, permissions, owner and extended attributes. A folder that refuses
    // the new files or their renames for permission leaves the table as it is, deleted
    // records still in it and hidden, until a pack gets through: the table is never
    // rewritten in place.
    virtual void pack() = 0;

protected:
    int requireField(std::string_view name) const;
};

// --- Work areas. There is one current work area.

struct UseOptions {
    bool exclusive = true;
    // A check of the table's fields, run once its header is read and before its index
    // file is: a description that it returns fails the open (a TableError Unsupported
    // whose description is that text, as it is).
    std::function<std::optional<std::string>(const WorkArea&)> checkFields;
};

// Opens a table (".dbf" added when the name has no extension) in a new work area under
// the alias (the file's stem when empty), with the default driver, and makes it current.
// The structural index (same name, ".cdx") is opened with it when it exists, with no
// controlling order. Throws TableError (Missing, InUse, AccessDenied, Damaged, ...).
WorkArea& use(const std::filesystem::path& table, std::string_view alias = {},
              UseOptions options = {});
// Selects a work area by alias (without regard to case); nullptr when none.
WorkArea* select(std::string_view alias);
// The current work area; nullptr when no table is open.
WorkArea* current();
// Commits and closes every open table. Never throws: a table that cannot be written at
// this point is closed anyway.
void closeAll();

// Creates an empty table with these fields (and no index), replacing nothing: an
// existing file makes it fail. For our tools and tests; the program never creates its
// table. The code-page byte is the table's language mark (0x03: Windows ANSI).
void createTable(const std::filesystem::path& table, const std::vector<FieldInfo>& fields,
                 std::uint8_t codePage = 0x03);

// Whether a file exists (the engine's own test, through its file system).
bool fileExists(const std::filesystem::path& p);

// The file system every later use() works through; tests install one that injects
// faults. nullptr restores the operating system's.
void setFileSystem(FileSystem* fs);

}  // namespace korvalin::platform::table
