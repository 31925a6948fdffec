/*
 * Drives the table layer through its public calls only: creating tables with fixed fields, writing
 * and reading values, ordering and seeking by tag "1", changing keys, packing, telling open
 * failures apart, checking the header length, resolving names in any letter case, committing at
 * closeAll, and an index with no tags. Each test runs in a fresh TempFolder made current by the
 * fixture, and TearDown closes every table, so the alias "T" and the files are free again before
 * the folder goes. Helpers leave the table open and return its work area, so a test can go on with
 * it or close and reopen it to see what reached the files.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "platform/table/table.h"
#include "support/temp_folder.h"

namespace korvalin::platform::table {
namespace {

namespace fs = std::filesystem;
using testing::CurrentFolder;
using testing::TempFolder;

// Each entry is name, type, width and decimals; fields are then addressed by zero-based position,
// so field(1) is MARCA and field(2) is DIVISOR.
std::vector<FieldInfo> scaleFields() {
    return {{"NUMERO", 'N', 3, 0}, {"MARCA", 'C', 40, 0}, {"DIVISOR", 'N', 6, 1}, {"ENVIA1", 'C', 20, 0}};
}

// The default width is MARCA's 40, so a padded name equals the field's raw bytes and the key the
// tag stores.
std::string pad(std::string s, std::size_t w = 40) {
    s.resize(w, ' ');
    return s;
}

// A table "T.DBF" with the given names in record order, tag "1" on MARCA.
WorkArea& tableWith(const std::vector<std::string>& names, bool tag = true) {
    createTable("T.DBF", scaleFields());
    WorkArea& t = use("T");
    int n = 0;
    for (const auto& name : names) {
        t.appendBlank();
        t.write("NUMERO", ++n);
        t.write("MARCA", name);
    }
    if (tag) t.createTag("1", "MARCA");
    t.commit();
    return t;
}

// Follows whatever order is current, so it lists index order once a tag is active and record order
// otherwise.
std::vector<std::string> walk(WorkArea& t) {
    std::vector<std::string> out;
    for (t.goTop(); !t.eof(); t.skip()) out.push_back(text::trimmedRight(t.text("MARCA")));
    return out;
}

// Members are built in declaration order, so tmp exists before here makes its path current, and
// here is torn down first.
class TableTest : public ::testing::Test {
protected:
    TempFolder tmp;
    CurrentFolder here{tmp.path()};
    void TearDown() override { closeAll(); }
};

TEST_F(TableTest, FieldsKeepTheirShapeAndBlankRecordsReadZeroAndBlanks) {
    WorkArea& t = tableWith({}, false);
    ASSERT_EQ(t.fieldCount(), 4);
    EXPECT_EQ(t.field(1).name, "MARCA");
    EXPECT_EQ(t.field(2).width, 6);
    EXPECT_EQ(t.field(2).decimals, 1);
    t.appendBlank();
    EXPECT_EQ(t.number("DIVISOR").value, 0);
    EXPECT_EQ(t.number("DIVISOR").width, 6);
    EXPECT_EQ(t.number("DIVISOR").decimals, 1);
    EXPECT_EQ(t.text("ENVIA1"), std::string(20, ' '));
    t.write("DIVISOR", 12.25);
    // Twenty-five characters into a 20-wide field keep only the first 20.
    t.write("ENVIA1", "0123456789012345678901234");
    EXPECT_EQ(t.text("ENVIA1"), "01234567890123456789");
    // The field has one decimal, so 12.25 comes back as 12.3.
    EXPECT_DOUBLE_EQ(t.number("DIVISOR").value, 12.3);  // the field keeps one decimal
    t.write("NUMERO", 12345);                            // wider than the field
    EXPECT_EQ(t.text("NUMERO"), "***");
    closeAll();
    WorkArea& again = use("T");
    again.goTop();
    // Reopened, the raw field is right-aligned in its width of 6: two blanks then "12.3".
    EXPECT_EQ(again.text("DIVISOR"), "  12.3");
    EXPECT_EQ(again.text("ENVIA1"), "01234567890123456789");
}

TEST_F(TableTest, IndexOrderFollowsTheLetterTableAndKeepsRecordOrderForEqualKeys) {
    // Byte C7 ranks among the As, before B; C9 is no letter and sorts after them all;
    // "b" comes after every capital letter.
    WorkArea& t = tableWith({"b", "Fa", "\xC7z", "B", "Ea", "B", "\xC9"});
    std::vector<std::string> names = walk(t);
    EXPECT_EQ(names, (std::vector<std::string>{"\xC7z", "B", "B", "Ea", "Fa", "b", "\xC9"}));
    // The two "B" records are 4 and 6, and they come in that record order because their keys tie.
    std::vector<std::uint32_t> recs = t.visibleRecords();
    EXPECT_EQ(recs[1], 4u);
    EXPECT_EQ(recs[2], 6u);
    // Going backwards from the bottom uses the same order as the forward walk.
    t.goBottom();
    EXPECT_EQ(text::trimmedRight(t.text("MARCA")), "\xC9");
    t.skip(-1);
    EXPECT_EQ(text::trimmedRight(t.text("MARCA")), "b");
}

TEST_F(TableTest, SeekFindsTheWholeKeyOnlyAndSkipsDeletedRecords) {
    WorkArea& t = tableWith({"BALANCA LONGA", "BALANCA", "OUTRA", "BALANCA"});
    ASSERT_TRUE(t.seek(pad("BALANCA")));
    EXPECT_EQ(t.recNo(), 2u);
    ASSERT_TRUE(t.seek("BALANCA"));  // padded with blanks to the key's length
    EXPECT_EQ(t.recNo(), 2u);
    // A prefix of a stored key is no match; the failed seek leaves eof true and found false.
    EXPECT_FALSE(t.seek("BALAN"));
    EXPECT_TRUE(t.eof());
    EXPECT_FALSE(t.found());
    // A 46-byte key still fails although its first 40 bytes equal record 2's key: the extra bytes
    // are not cut off.
    EXPECT_FALSE(t.seek(pad("BALANCA", 45) + "X"));
    t.seek("BALANCA");
    // With record 2 deleted the same seek skips it and lands on record 4, the next equal key.
    t.markDeleted();
    ASSERT_TRUE(t.seek("BALANCA"));
    EXPECT_EQ(t.recNo(), 4u);
    t.markDeleted();
    EXPECT_FALSE(t.seek("BALANCA"));
    EXPECT_EQ(walk(t), (std::vector<std::string>{"BALANCA LONGA", "OUTRA"}));
    EXPECT_EQ(t.visibleCount(), 2u);
    // Going straight to a deleted record reads as eof.
    t.goTo(2);
    EXPECT_TRUE(t.eof());
}

TEST_F(TableTest, ChangedKeyMovesItsRecordAndSurvivesReopening) {
    WorkArea& t = tableWith({"A", "B", "C"});
    t.seek("A");
    t.lockRecord();
    // The key changes while the record is locked; the record stays current (still record 1) but
    // now sits last in order, so one skip reaches eof.
    t.write("MARCA", "D");
    t.unlock();
    EXPECT_EQ(t.recNo(), 1u);
    t.skip();
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(walk(t), (std::vector<std::string>{"B", "C", "D"}));
    closeAll();
    WorkArea& again = use("T");
    // A reopened table lists its tags but has no order until openIndex makes tag "1" current.
    EXPECT_EQ(again.order(), "");  // the index opens with the table, no order yet
    ASSERT_EQ(again.tags().size(), 1u);
    again.openIndex("T.CDX");
    EXPECT_EQ(again.order(), "1");
    EXPECT_EQ(walk(again), (std::vector<std::string>{"B", "C", "D"}));
    EXPECT_TRUE(again.seek("D"));
    EXPECT_EQ(again.recNo(), 1u);
}

TEST_F(TableTest, ManyRecordsBuildInteriorNodesThatReadBackInOrder) {
    createTable("T.DBF", scaleFields());
    WorkArea& t = use("T");
    std::mt19937 rng(7);
    std::multimap<std::string, std::uint32_t> model;
    auto cmp = [](const std::string& a, const std::string& b) { return text::compare(a, b) < 0; };
    std::vector<std::pair<std::string, std::uint32_t>> expect;
    for (std::uint32_t r = 1; r <= 6000; ++r) {
        // Names come from 3000 values for 6000 records, so many keys repeat and the build must
        // keep record order among them.
        std::string name = "M" + std::to_string(rng() % 3000);
        t.appendBlank();
        t.write("MARCA", name);
        expect.push_back({pad(name), r});
    }
    t.createTag("1", "MARCA");
    closeAll();
    // A stable sort keeps record order among equal names, the order the index gives equal keys.
    std::stable_sort(expect.begin(), expect.end(), [&](auto& a, auto& b) { return cmp(a.first, b.first); });
    WorkArea& again = use("T");
    // The lower-case extension still finds "T.CDX", as names resolve without regard to case.
    again.openIndex("T.cdx");
    std::vector<std::uint32_t> recs = again.visibleRecords();
    ASSERT_EQ(recs.size(), expect.size());
    for (std::size_t i = 0; i < recs.size(); ++i) ASSERT_EQ(recs[i], expect[i].second) << i;
    EXPECT_GT(fs::file_size("T.CDX"), 40u * 512u);  // many leaves, so interior nodes
}

TEST_F(TableTest, PackRemovesDeletedRecordsRebuildsTheIndexAndKeepsTheHold) {
    WorkArea& t = tableWith({"C", "A", "B", "A"});
    // The first "A" in index order is record 2, so pack removes it and keeps record 4's "A".
    t.seek("A");
    t.markDeleted();
    t.commit();
    t.pack();
    EXPECT_EQ(t.recordCount(), 3u);
    EXPECT_EQ(walk(t), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_FALSE(fs::exists("T.DBF.new"));
    EXPECT_FALSE(fs::exists("T.CDX.new"));
    // The child opens the same table under another alias while the parent still has it after the
    // pack: exit 3 means InUse, 4 another failure, and 0 that the open went through.
    pid_t child = fork();
    if (child == 0) {
        int code = 0;
        try {
            use("T", "OTHER");
        } catch (const TableError& e) {
            code = e.kind() == Failure::InUse ? 3 : 4;
        }
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 3);
    closeAll();
    WorkArea& again = use("T");
    again.openIndex("T.CDX");
    EXPECT_EQ(again.recordCount(), 3u);
    EXPECT_EQ(walk(again), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(TableTest, OpenFailuresAreToldApart) {
    // An open that succeeds reports Usage, after closing the table again.
    auto kindOf = [](const char* name) {
        try {
            use(name);
        } catch (const TableError& e) {
            return e.kind();
        }
        closeAll();
        return Failure::Usage;
    };
    EXPECT_EQ(kindOf("NONE"), Failure::Missing);
    std::ofstream("JUNK.DBF") << "not a table at all, just some text";
    EXPECT_EQ(kindOf("JUNK"), Failure::Damaged);
    // Root opens files whatever their permission bits, so the access check only runs for other
    // users.
    if (geteuid() != 0) {
        createTable("LOCKED.DBF", scaleFields());
        fs::permissions("LOCKED.DBF", fs::perms::none);
        EXPECT_EQ(kindOf("LOCKED"), Failure::AccessDenied);
    }
    tableWith({"A"});
    EXPECT_EQ(kindOf("T"), Failure::Usage);  // the alias T is taken already
    // The table is already open as "T", so a second alias is refused.
    EXPECT_THROW(use("T", "SECOND"), TableError);
    try {
        use("T", "SECOND");
    } catch (const TableError& e) {
        EXPECT_EQ(e.kind(), Failure::InUse);  // even within this process
    }
}

// The records begin where the header's field list ends (after a Visual FoxPro table's
// 263-byte backlink): a header length that says otherwise is damage, not a layout.
TEST_F(TableTest, AHeaderLengthOtherThanTheFieldListGivesIsDamaged) {
    closeAll();
    tableWith({"ALFA", "BRAVO"}, false);
    closeAll();
    std::ifstream in("T.DBF", std::ios::binary);
    const std::string dbase3((std::istreambuf_iterator<char>(in)), {});
    // A 32-byte header, 32 bytes per field and one terminator byte: 32 + 4 × 32 + 1 = 161.
    const std::size_t headerLength = 32 + scaleFields().size() * 32 + 1;
    auto withHeader = [&](char version, std::size_t length, std::size_t backlink) {
        std::string t = dbase3;
        t[0] = version;
        // Bytes 8 and 9 hold the header length, low byte first; e.g. 424 is written as 0xA8, 0x01.
        t[8] = static_cast<char>(length & 0xFF);
        t[9] = static_cast<char>(length >> 8);
        // The zeros go right after the field list, where the records would otherwise begin, making
        // room for a backlink.
        t.insert(headerLength, std::string(backlink, '\0'));
        return t;
    };
    struct Case {
        const char* what;
        std::string bytes;
        bool opens;
    };
    const Case cases[] = {
        {"dBase III as written", withHeader(0x03, headerLength, 0), true},
        {"Visual FoxPro with its backlink", withHeader(0x30, headerLength + 263, 263), true},
        {"one byte longer", withHeader(0x03, headerLength + 1, 0), false},
        {"one byte shorter", withHeader(0x03, headerLength - 1, 0), false},
        {"Visual FoxPro without its backlink", withHeader(0x30, headerLength, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream("C.DBF", std::ios::binary | std::ios::trunc) << c.bytes;
        try {
            WorkArea& t = use("C");
            EXPECT_TRUE(c.opens);
            EXPECT_EQ(walk(t), (std::vector<std::string>{"ALFA", "BRAVO"}));
        } catch (const TableError& e) {
            EXPECT_FALSE(c.opens) << e.what();
            EXPECT_EQ(e.kind(), Failure::Damaged);
        }
        closeAll();
    }
}

TEST_F(TableTest, NamesResolveWithoutRegardToLetterCase) {
    createTable("medrova.dbf", scaleFields());
    // The file was made in lower case, yet an upper-case name finds it.
    EXPECT_TRUE(fileExists("MEDROVA.DBF"));
    WorkArea& t = use("MEDROVA");
    EXPECT_EQ(t.path().filename(), "medrova.dbf");
    t.appendBlank();
    t.write("MARCA", "X");
    t.createTag("1", "marca");
    EXPECT_TRUE(fs::exists("medrova.cdx"));  // the index follows the table's own case
    closeAll();
    // With the index renamed to upper case the table still finds it when opened by its upper-case
    // name.
    fs::rename("medrova.cdx", "MEDROVA.CDX");
    WorkArea& again = use("MEDROVA.DBF");
    EXPECT_TRUE(again.hasIndexFile());
    again.openIndex("MEDROVA.CDX");
    EXPECT_TRUE(again.seek("X"));
}

// The exit closes every table while changes are still pending: they must reach the files.
TEST_F(TableTest, CloseAllCommitsPendingIndexChanges) {
    auto run = [] {
        // Runs in the child of the death test; _exit skips every other cleanup, so only closeAll
        // can have put "NEW" into the files.
        WorkArea& t = tableWith({"OLD"});
        t.goTop();
        t.write("MARCA", "NEW");
        closeAll();
        _exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
    // Back in the parent, the child's change must be in both the table and its index.
    WorkArea& again = use("T");
    again.openIndex("T.CDX");
    EXPECT_TRUE(again.seek("NEW"));
    EXPECT_FALSE(again.seek("OLD"));
}

TEST_F(TableTest, IndexWithoutTagsOffersNoOrder) {
    tableWith({"A"});
    closeAll();
    // Rewrite the tag directory as an empty leaf: the file stays a valid compound index.
    std::fstream f("T.CDX", std::ios::in | std::ios::out | std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), {});
    // The first two bytes, low byte first, give the tag directory's offset; the two bytes two past
    // it are cleared.
    std::uint32_t root = static_cast<unsigned char>(bytes[0]) | (static_cast<unsigned char>(bytes[1]) << 8);
    bytes[root + 2] = 0;
    bytes[root + 3] = 0;
    // The whole file is written back in place, so its length stays the same.
    f.seekp(0);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    f.close();
    WorkArea& t = use("T");
    EXPECT_TRUE(t.tags().empty());
    try {
        // A file without tags is Damaged when asked for an order, although the table itself opens;
        // reaching FAIL means it opened.
        t.openIndex("T.CDX");
        FAIL();
    } catch (const TableError& e) {
        EXPECT_EQ(e.kind(), Failure::Damaged);
    }
}

}  // namespace
}  // namespace korvalin::platform::table
