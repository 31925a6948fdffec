// An index that disagrees with its table is rebuilt from the records at the opening,
// whatever the disagreement: keys that are not the records' own, a key length that is
// not the field's width, more keys than the table has records.

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/table/table.h"
#include "support/memory_file_system.h"

namespace korvalin::platform::table {
namespace {

using testing::MemoryFileSystem;

std::vector<FieldInfo> fieldsWithMarca(int width) { return {{"NUMERO", 'N', 3, 0}, {"MARCA", 'C', width, 0}}; }

// A table of these names in record order, closed; with tag "1" on MARCA when asked.
void makeTable(const char* name, int marcaWidth, const std::vector<std::string>& names, bool tag) {
    createTable(name, fieldsWithMarca(marcaWidth));
    WorkArea& t = use(name);
    int n = 0;
    for (const auto& m : names) {
        t.appendBlank();
        t.write("NUMERO", ++n);
        t.write("MARCA", m);
    }
    if (tag) t.createTag("1", "MARCA");
    closeAll();
}

std::vector<std::string> walk(WorkArea& t) {
    std::vector<std::string> out;
    for (t.goTop(); !t.eof(); t.skip()) out.push_back(text::trimmedRight(t.text("MARCA")));
    return out;
}

const std::vector<std::string> kModels = {"TOLEDO", "FILIZOLA", "URANO", "ALFA", "MARTE", "ALFA"};
const std::vector<std::string> kInOrder = {"ALFA", "ALFA", "FILIZOLA", "MARTE", "TOLEDO", "URANO"};

// MARCA made 30 wide beside the index of the 40-wide table it came from.
TEST(IndexAgreement, AnIndexMadeForAnotherFieldWidthIsRebuiltFromTheRecords) {
    MemoryFileSystem mem;
    makeTable("OLD.DBF", 40, kModels, true);
    makeTable("T.DBF", 30, kModels, false);
    const MemoryFileSystem::Bytes oldIndex = mem.get("OLD.CDX");
    mem.put("T.CDX", oldIndex);

    WorkArea& t = use("T");
    t.openIndex("T.CDX");
    EXPECT_EQ(t.order(), "1");
    EXPECT_EQ(walk(t), kInOrder);
    ASSERT_TRUE(t.seek("MARTE"));
    EXPECT_EQ(t.recNo(), 5u);
    closeAll();
    const MemoryFileSystem::Bytes rebuilt = mem.get("T.CDX");
    EXPECT_NE(rebuilt, oldIndex);

    // The rebuilt index agrees: the next opening uses it and writes nothing.
    WorkArea& again = use("T");
    again.openIndex("T.CDX");
    EXPECT_EQ(walk(again), kInOrder);
    closeAll();
    EXPECT_EQ(mem.get("T.CDX"), rebuilt);
}

// A tag of 20,000 keys beside a table of 24 records: reading stops once the tag holds
// more keys than the table has records, instead of collecting every key first.
TEST(IndexAgreement, ATagWithMoreKeysThanTheTableHasRecordsStopsBeingReadEarly) {
    MemoryFileSystem mem;
    std::vector<std::string> many;
    char name[16];
    for (int i = 0; i < 20000; ++i) {
        std::snprintf(name, sizeof name, "M%05d", i);
        many.push_back(name);
    }
    makeTable("BIG.DBF", 40, many, true);
    std::vector<std::string> few(many.rbegin(), many.rbegin() + 24);
    makeTable("T.DBF", 40, few, false);
    const std::size_t bigIndex = mem.get("BIG.CDX").size();
    ASSERT_GT(bigIndex, 100u * 1024u);

    mem.bytesRead = 0;
    use("T");
    closeAll();
    const std::uint64_t tableAlone = mem.bytesRead;

    mem.put("T.CDX", mem.get("BIG.CDX"));
    mem.bytesRead = 0;
    WorkArea& t = use("T");
    // The tag directory, the tag's header and one path down its tree to the first leaf.
    EXPECT_LT(mem.bytesRead - tableAlone, 12u * 512u);
    t.openIndex("T.CDX");
    std::vector<std::string> expected(many.end() - 24, many.end());
    EXPECT_EQ(walk(t), expected);
    closeAll();
    EXPECT_LT(mem.get("T.CDX").size(), 8u * 512u);  // written back with the table's 24 keys
}

}  // namespace
}  // namespace korvalin::platform::table
