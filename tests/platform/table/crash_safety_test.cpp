// A process that dies in the middle of a change: every file operation from the k-th on
// fails, as if the process had been killed there, and the write at which it dies may land
// in part (a torn write). Whatever k and the tear are, the table opens afterwards, keeps
// every committed record exactly once, and its index agrees with its records.

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/table/table.h"
#include "support/memory_file_system.h"

namespace korvalin::platform::table {
namespace {

using testing::MemoryFileSystem;

const std::vector<std::string> kNames = {"DELTA", "ALFA", "ECO", "BRAVO", "CHARLIE", "ALFA"};

// Where the table lives and how big it is.
struct Setting {
    // "T.DBF" and "T.CDX" are symbolic links to the files in "shared/".
    bool linked = false;
    // The table's folder refuses new files (and renames): nothing can be built beside it.
    bool refusesNewFiles = false;
    // More models than kNames, so that the table's bytes span many pages.
    int extraModels = 0;
    std::string describe() const {
        return std::string(linked ? "through links" : "plain files") + (refusesNewFiles ? ", folder refuses new files" : "") +
               (extraModels ? ", " + std::to_string(extraModels) + " more models" : "");
    }
};

std::string extraName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "M%04d", i);
    return name;
}

// kNames (records 3 and 5 deleted) and then the extra models M0001, M0002...
void makeTable(MemoryFileSystem& mem, const Setting& s) {
    std::string at = s.linked ? "shared/" : "";
    createTable(at + "T.DBF", {{"NUMERO", 'N', 3, 0}, {"MARCA", 'C', 10, 0}});
    WorkArea& t = use(at + "T");
    int n = 0;
    for (const auto& name : kNames) {
        t.appendBlank();
        t.write("NUMERO", ++n);
        t.write("MARCA", name);
    }
    for (int i = 1; i <= s.extraModels; ++i) {
        t.appendBlank();
        t.write("NUMERO", ++n % 1000);
        t.write("MARCA", extraName(i));
    }
    t.createTag("1", "MARCA");
    t.goTo(3);
    t.markDeleted();
    t.goTo(5);
    t.markDeleted();
    t.commit();
    closeAll();
    if (s.linked) {
        mem.link("T.DBF", "shared/T.DBF");
        mem.link("T.CDX", "shared/T.CDX");
    }
    if (s.refusesNewFiles) mem.unwritableFolders.insert(at);
}

std::vector<std::string> withExtra(std::vector<std::string> names, const Setting& s) {
    for (int i = 1; i <= s.extraModels; ++i) names.push_back(extraName(i));
    std::sort(names.begin(), names.end());  // the index order, for these names
    return names;
}

// Opens the table again and checks it: the visible names in index order, the index
// holding each visible record under its own name, and the same records in record order.
std::vector<std::string> reopenAndCheck(MemoryFileSystem& mem, const Setting& s) {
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
    EXPECT_EQ(mem.isLink("T.DBF"), s.linked);
    EXPECT_EQ(mem.isLink("T.CDX"), s.linked);
    return names;
}

// After a clean pack only the table and its index are there: whatever a death left
// behind does not pile up.
void packCleansUp(MemoryFileSystem& mem, const Setting& s) {
    mem.unwritableFolders.clear();
    use("T").pack();
    closeAll();
    std::vector<std::string> files = {"T.CDX", "T.DBF"};
    if (s.linked) files.insert(files.end(), {"shared/T.CDX", "shared/T.DBF"});
    EXPECT_EQ(mem.names(), files) << "left behind or lost";
}

using Change = std::function<void(WorkArea&)>;
using Outcomes = std::vector<std::vector<std::string>>;

// How the names differ from the first outcome allowed: what is missing and what more.
std::string unlike(std::vector<std::string> names, const Outcomes& allowed) {
    std::vector<std::string> want = allowed.front(), missing, more;
    std::sort(names.begin(), names.end());
    std::sort(want.begin(), want.end());
    std::set_difference(want.begin(), want.end(), names.begin(), names.end(), std::back_inserter(missing));
    std::set_difference(names.begin(), names.end(), want.begin(), want.end(), std::back_inserter(more));
    return std::to_string(names.size()) + " names; missing " + ::testing::PrintToString(missing) + ", more " +
           ::testing::PrintToString(more);
}

// One death: from operation k of the change on (k counted from 1), every operation
// fails; the write at k lands `torn` bytes first. True when the change ran to its end.
bool dieAt(const Setting& s, long k, std::size_t torn, const Change& change, const Outcomes& allowed) {
    MemoryFileSystem mem;
    makeTable(mem, s);
    WorkArea& t = use("T");
    t.openIndex("T.CDX");
    mem.failFrom = mem.operations + k;
    mem.tornBytes = torn;
    bool finished = false;
    try {
        change(t);
        finished = true;
    } catch (const TableError&) {
    }
    closeAll();  // the dead process writes nothing more
    std::vector<std::string> names = reopenAndCheck(mem, s);
    EXPECT_TRUE(std::find(allowed.begin(), allowed.end(), names) != allowed.end()) << unlike(names, allowed);
    packCleansUp(mem, s);
    return finished;
}

void killAtEveryStep(const Setting& s, const Change& change, const Outcomes& allowed) {
    SCOPED_TRACE(s.describe());
    for (long k = 1;; ++k) {
        SCOPED_TRACE(k);
        if (dieAt(s, k, 0, change, allowed)) break;
        ASSERT_LT(k, 500);
    }
}

// The lengths at which a write of n bytes is torn: every byte of a short write; around
// every 512-byte boundary (a disk sector, and so a page) of a long one.
std::vector<std::size_t> tears(std::size_t n) {
    std::vector<std::size_t> at;
    for (std::size_t b = 1; b < n; ++b)
        if (n <= 1024 || b % 512 <= 1 || b % 512 == 511) at.push_back(b);
    return at;
}

// Every write of the change torn at every tear length.
void tearEveryWrite(const Setting& s, const Change& change, const Outcomes& allowed) {
    SCOPED_TRACE(s.describe());
    std::map<long, std::size_t> writes;
    {
        MemoryFileSystem mem;
        makeTable(mem, s);
        WorkArea& t = use("T");
        t.openIndex("T.CDX");
        long start = mem.operations;
        mem.writeSizes.clear();
        change(t);
        for (auto [op, size] : mem.writeSizes) writes[op - start] = size;
    }
    ASSERT_FALSE(writes.empty());
    for (auto [k, size] : writes)
        for (std::size_t torn : tears(size)) {
            SCOPED_TRACE("write " + std::to_string(k) + " torn after " + std::to_string(torn) + " of " + std::to_string(size) + " bytes");
            dieAt(s, k, torn, change, allowed);
            if (::testing::Test::HasFailure()) return;
        }
}

// What the registry's delete does: mark, commit, unlock, pack.
void deleteAndPack(WorkArea& t, const std::string& name) {
    ASSERT_TRUE(t.seek(name));
    t.markDeleted();
    t.commit();
    t.unlock();
    t.pack();
}

// What the registry's add does: a blank record, its fields, commit, unlock.
void addModel(WorkArea& t) {
    t.appendBlank();
    t.write("NUMERO", 7);
    t.write("MARCA", "ZULU");
    t.commit();
    t.unlock();
}

const std::vector<std::string> kVisible = {"ALFA", "ALFA", "BRAVO", "DELTA"};

std::vector<std::string> without(std::vector<std::string> names, const std::string& gone) {
    names.erase(std::find(names.begin(), names.end(), gone));
    return names;
}

const Setting kSettings[] = {{}, {.linked = true}, {.refusesNewFiles = true}, {.linked = true, .refusesNewFiles = true}};

TEST(CrashSafety, PackKilledAtAnyStepLeavesTheOldOrTheNewTable) {
    for (const Setting& s : kSettings) killAtEveryStep(s, [](WorkArea& t) { t.pack(); }, {kVisible});
}

TEST(CrashSafety, DeleteKilledAtAnyStepLeavesTheModelOrItsAbsenceAndNothingElse) {
    for (const Setting& s : kSettings)
        killAtEveryStep(s, [](WorkArea& t) { deleteAndPack(t, "BRAVO"); }, {kVisible, without(kVisible, "BRAVO")});
}

// A long table whose writes span pages: no tear of any write loses or doubles a model,
// and a folder that refuses new files never has the table rewritten in place.
TEST(CrashSafety, DeleteTornAtAnyWriteLosesAndDoublesNoModel) {
    for (const Setting& s : {Setting{.extraModels = 600}, Setting{.refusesNewFiles = true, .extraModels = 600}}) {
        std::vector<std::string> visible = withExtra(kVisible, s);
        tearEveryWrite(s, [](WorkArea& t) { deleteAndPack(t, "M0300"); }, {visible, without(visible, "M0300")});
    }
}

TEST(CrashSafety, AnAddedRecordIsWrittenWholeOrNotAtAll) {
    const std::vector<std::string> after = {"ALFA", "ALFA", "BRAVO", "DELTA", "ZULU"};
    for (const Setting& s : kSettings) killAtEveryStep(s, addModel, {kVisible, after});
    tearEveryWrite({}, addModel, {kVisible, after});
    for (const Setting& s : {Setting{.extraModels = 600}, Setting{.refusesNewFiles = true, .extraModels = 600}})
        tearEveryWrite(s, addModel, {withExtra(kVisible, s), withExtra(after, s)});
}

TEST(CrashSafety, CommittedAppendSurvivesAKillDuringTheNextOne) {
    const std::vector<std::string> one = {"ALFA", "ALFA", "BRAVO", "DELTA", "ZULU"};
    const std::vector<std::string> two = {"ALFA", "ALFA", "BRAVO", "DELTA", "YANKEE", "ZULU"};
    killAtEveryStep(
        {},
        [](WorkArea& t) {
            addModel(t);
            t.appendBlank();
            t.write("MARCA", "YANKEE");
            t.commit();
        },
        {kVisible, one, two});
}

// The open after a death finishes the pack that it interrupted; that open can die at
// any step too, and the one after it still finds the old table or the new one.
TEST(CrashSafety, AnOpenThatFinishesAnInterruptedPackCanDieAnywhereToo) {
    const Outcomes allowed = {kVisible, without(kVisible, "BRAVO")};
    for (long packDies = 1;; ++packDies) {
        bool packFinished = false;
        for (long openDies = 1;; ++openDies) {
            SCOPED_TRACE("pack killed at " + std::to_string(packDies) + ", the next open at " + std::to_string(openDies));
            MemoryFileSystem mem;
            makeTable(mem, {});
            WorkArea& t = use("T");
            t.openIndex("T.CDX");
            mem.failFrom = mem.operations + packDies;
            try {
                deleteAndPack(t, "BRAVO");
                packFinished = true;
            } catch (const TableError&) {
            }
            closeAll();
            mem.failFrom = mem.operations + openDies;
            bool opened = false;
            try {
                use("T").openIndex("T.CDX");
                opened = true;
            } catch (const TableError&) {
            }
            closeAll();
            std::vector<std::string> names = reopenAndCheck(mem, {});
            EXPECT_TRUE(std::find(allowed.begin(), allowed.end(), names) != allowed.end()) << unlike(names, allowed);
            if (opened || ::testing::Test::HasFailure()) break;
            ASSERT_LT(openDies, 500);
        }
        if (packFinished || ::testing::Test::HasFailure()) break;
        ASSERT_LT(packDies, 500);
    }
}

TEST(CrashSafety, PackKeepsTheExclusiveHoldOnTheNewFiles) {
    MemoryFileSystem mem;
    makeTable(mem, {});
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
