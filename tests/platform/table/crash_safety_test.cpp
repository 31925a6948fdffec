// A process that dies in the middle of a change: every file operation from the k-th on
// fails, as if the process had been killed there. Whatever k is, the table opens
// afterwards, keeps every committed record, and its index agrees with its records.

#include <gtest/gtest.h>

#include "platform/table/table.h"
#include "support/memory_file_system.h"

namespace korvalin::platform::table {
namespace {

using testing::MemoryFileSystem;

const char* const kNames[] = {"DELTA", "ALFA", "ECO", "BRAVO", "CHARLIE", "ALFA"};

// With `linked` the table and its index live in "shared/", and "T.DBF" and "T.CDX" are
// symbolic links to them.
void makeTable(MemoryFileSystem& mem, bool linked = false) {
    std::string at = linked ? "shared/" : "";
    createTable(at + "T.DBF", {{"NUMERO", 'N', 3, 0}, {"MARCA", 'C', 10, 0}});
    WorkArea& t = use(at + "T");
    int n = 0;
    for (const char* name : kNames) {
        t.appendBlank();
        t.write("NUMERO", ++n);
        t.write("MARCA", name);
    }
    t.createTag("1", "MARCA");
    t.goTo(3);
    t.markDeleted();
    t.goTo(5);
    t.markDeleted();
    t.commit();
    closeAll();
    if (linked) {
        mem.link("T.DBF", "shared/T.DBF");
        mem.link("T.CDX", "shared/T.CDX");
    }
}

// Opens the table again and checks it: the visible names in index order, and the index
// holding each visible record under its own name.
std::vector<std::string> reopenAndCheck(MemoryFileSystem& mem, bool linked) {
    mem.failFrom = 0;
    WorkArea& t = use("T");
    t.openIndex("T.CDX");
    std::vector<std::string> names;
    for (t.goTop(); !t.eof(); t.skip()) {
        std::string name = text::trimmedRight(t.text("MARCA"));
        std::uint32_t r = t.recNo();
        EXPECT_TRUE(t.seek(name)) << name;
        names.push_back(name);
        t.goTo(r);
    }
    EXPECT_EQ(names.size(), t.visibleCount());
    t.setOrder("");
    std::size_t inRecordOrder = 0;
    for (t.goTop(); !t.eof(); t.skip()) ++inRecordOrder;
    EXPECT_EQ(inRecordOrder, names.size());
    closeAll();
    std::vector<std::string> files = {"T.CDX", "T.DBF"};
    if (linked) files.insert(files.end(), {"shared/T.CDX", "shared/T.DBF"});
    EXPECT_EQ(mem.names(), files) << "left behind or lost";
    EXPECT_EQ(mem.isLink("T.DBF"), linked);
    EXPECT_EQ(mem.isLink("T.CDX"), linked);
    return names;
}

template <class Change>
void killAtEveryStep(Change change, const std::vector<std::vector<std::string>>& allowed) {
    for (bool linked : {false, true}) {
        for (long k = 1;; ++k) {
            SCOPED_TRACE(linked ? "through links" : "plain files");
            SCOPED_TRACE(k);
            MemoryFileSystem mem;
            makeTable(mem, linked);
            WorkArea& t = use("T");
            t.openIndex("T.CDX");
            mem.failFrom = mem.operations + k;
            bool finished = false;
            try {
                change(t);
                finished = true;
            } catch (const TableError&) {
            }
            closeAll();  // the dead process writes nothing more
            std::vector<std::string> names = reopenAndCheck(mem, linked);
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), names), allowed.end()) << ::testing::PrintToString(names);
            if (finished) break;
            ASSERT_LT(k, 500);
        }
    }
}

TEST(CrashSafety, PackKilledAtAnyStepLeavesTheOldOrTheNewTable) {
    const std::vector<std::string> visible = {"ALFA", "ALFA", "BRAVO", "DELTA"};
    killAtEveryStep([](WorkArea& t) { t.pack(); }, {visible});
}

TEST(CrashSafety, CommittedAppendSurvivesAKillDuringTheNextOne) {
    const std::vector<std::string> before = {"ALFA", "ALFA", "BRAVO", "DELTA"};
    const std::vector<std::string> after = {"ALFA", "ALFA", "BRAVO", "DELTA", "ZULU"};
    // Killed after the blank record was added but before its name was written.
    const std::vector<std::string> blank = {"", "ALFA", "ALFA", "BRAVO", "DELTA"};
    killAtEveryStep(
        [](WorkArea& t) {
            t.appendBlank();
            t.write("MARCA", "ZULU");
            t.commit();
        },
        {before, after, blank});
}

TEST(CrashSafety, PackKeepsTheExclusiveHoldOnTheNewFiles) {
    MemoryFileSystem mem;
    makeTable(mem);
    WorkArea& t = use("T");
    t.pack();
    try {
        use("T", "SECOND");
        FAIL() << "the packed table opened twice";
    } catch (const TableError& e) {
        EXPECT_EQ(e.kind(), Failure::InUse);
    }
}

}  // namespace
}  // namespace korvalin::platform::table
