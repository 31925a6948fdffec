// The next open finishes an interrupted pack only with the files that the pack made, as
// its journal names them; anything else beside the table stays as it is and the table
// is used as it is.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/table/pack_journal.h"
#include "platform/table/table.h"
#include "support/file_contents.h"
#include "support/temp_folder.h"

namespace korvalin::platform::table {
namespace {

namespace fs = std::filesystem;
using testing::CurrentFolder;
using testing::fileContents;
using testing::TempFolder;

// "<folder>/T.DBF" with these names, tag "1" on MARCA.
void makeTable(const fs::path& folder, const std::vector<std::string>& names) {
    // Works inside the folder so that createTable and use can take bare names.
    CurrentFolder here(folder);
    createTable("T.DBF", {{"NUMERO", 'N', 3, 0}, {"MARCA", 'C', 10, 0}});
    WorkArea& t = use("T");
    // NUMERO counts 1, 2, … in the order the names are given.
    int n = 0;
    for (const auto& name : names) {
        t.appendBlank();
        t.write("NUMERO", ++n);
        t.write("MARCA", name);
    }
    // The tag is made after all records are in, so the index holds every record.
    t.createTag("1", "MARCA");
    // Closing puts table and index on disk before anyone copies or reopens them.
    closeAll();
}

// Opening the table here is the open that would finish an interrupted pack; walking tag "1" lists
// the names in MARCA order with the field's blank padding trimmed.
std::vector<std::string> names() {
    WorkArea& t = use("T");
    t.openIndex("T.CDX");
    std::vector<std::string> out;
    for (t.goTop(); !t.eof(); t.skip()) out.push_back(text::trimmedRight(t.text("MARCA")));
    closeAll();
    return out;
}

// Binary mode writes the bytes as they are, and the temporary stream closes at the end of the
// statement, so the file is whole before the next step.
void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Builds a journal from the digests of the given contents, so it names only files holding exactly
// those bytes.
std::string journalFor(const std::string& table, const std::string& index) {
    auto bytes = [](const std::string& s) { return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); };
    return journalText({digestOf(bytes(table)), digestOf(bytes(index))});
}

TEST(PackJournal, StrayNewFilesBesideTheTableAreLeftAloneAndTheTableUsedAsItIs) {
    // A real one-record table and index to plant as stray ".new" files: if an open adopted them,
    // names() would give {"ONE"} instead of the three names.
    TempFolder other;
    makeTable(other.path(), {"ONE"});
    const std::string strayTable = fileContents(other / "T.DBF");
    const std::string strayIndex = fileContents(other / "T.CDX");
    struct Case {
        const char* what;
        bool index;             // a stray "T.CDX.new" too
        const char* journal;    // "" none; "other" one that names other files; "torn"
    };
    const Case cases[] = {
        {"a table's .new alone", false, ""},
        {"a table's and an index's .new", true, ""},
        {"with a journal about other files", true, "other"},
        {"with a torn journal about these very files", true, "torn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder per case, so nothing from an earlier case is left beside the table.
        TempFolder tmp;
        makeTable(tmp.path(), {"ALFA", "BRAVO", "CHARLIE"});
        CurrentFolder here(tmp.path());
        write("T.DBF.new", strayTable);
        if (c.index) write("T.CDX.new", strayIndex);
        if (std::string(c.journal) == "other") write("T.DBF.journal", journalFor("another table", "another index"));
        if (std::string(c.journal) == "torn") {
            // The digests match the stray files, but the last three bytes are cut, as a crash in
            // mid-write would leave it.
            std::string j = journalFor(strayTable, strayIndex);
            write("T.DBF.journal", j.substr(0, j.size() - 3));
        }
        EXPECT_EQ(names(), (std::vector<std::string>{"ALFA", "BRAVO", "CHARLIE"}));
        // The strays must stay byte for byte as they were written.
        EXPECT_EQ(fileContents("T.DBF.new"), strayTable);
        if (c.index) {
            EXPECT_EQ(fileContents("T.CDX.new"), strayIndex);
        }
        // A second open must find the same three names, so the first open changed nothing that
        // later opens see.
        EXPECT_EQ(names(), (std::vector<std::string>{"ALFA", "BRAVO", "CHARLIE"})) << "and at every later open";
    }
}

// A journal that a crash tore, or that holds anything else, is no journal.
TEST(PackJournal, OnlyAWholeJournalIsRead) {
    const PackJournal j{{12345, 0xDEADBEEF}, FileDigest{678, 0x01020304}};
    const std::string text = journalText(j);
    std::optional<PackJournal> read = parseJournal(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->table, j.table);
    EXPECT_EQ(read->index, j.index);
    // A journal without an index digest reads back with no index.
    EXPECT_FALSE(parseJournal(journalText({{1, 2}, std::nullopt}))->index);
    // Every proper prefix, the empty one too, is rejected.
    for (std::size_t n = 0; n < text.size(); ++n) EXPECT_FALSE(parseJournal(text.substr(0, n))) << n;
    for (std::size_t at = 0; at < text.size(); ++at) {
        std::string changed = text;
        // A '1' becomes '2' and anything else becomes '1', so each byte differs from the original
        // and every such text must be rejected.
        changed[at] = changed[at] == '1' ? '2' : '1';
        EXPECT_FALSE(parseJournal(changed)) << "byte " << at << " changed";
    }
}

TEST(PackJournal, Crc32IsTheZipOne) {
    const std::string check = "123456789";
    // The nine digits are the customary check input for CRC-32, and this is its known result.
    EXPECT_EQ(crc32(std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())), 0xCBF43926u);
}

}  // namespace
}  // namespace korvalin::platform::table
