// The table and its index stay the files they were through a pack and an index rewrite:
// links, permission bits, owner and group, DOS marks; and a table in a folder that will
// not take the pack's new files keeps its records safe until one does.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/table/table.h"
#include "support/file_contents.h"
#include "support/file_identity.h"
#include "support/temp_folder.h"

namespace korvalin::platform::table {
namespace {

namespace fs = std::filesystem;
using testing::CurrentFolder;
using testing::FileIdentity;
using testing::identityOf;
using testing::TempFolder;

const std::string kDosMarks("0x22\0\x04\x00\x04\x00\x22\x00\x00\x00", 14);

// "T.DBF" in the folder: ALFA, BRAVO, CHARLIE, DELTA, tag "1" on MARCA, BRAVO deleted.
void makeTable(const fs::path& folder) {
    CurrentFolder here(folder);
    createTable("T.DBF", {{"NUMERO", 'N', 3, 0}, {"MARCA", 'C', 10, 0}});
    WorkArea& t = use("T");
    int n = 0;
    for (const char* name : {"DELTA", "BRAVO", "ALFA", "CHARLIE"}) {
        t.appendBlank();
        t.write("NUMERO", ++n);
        t.write("MARCA", name);
    }
    t.createTag("1", "MARCA");
    t.goTo(2);
    t.markDeleted();
    t.commit();
    closeAll();
}

std::vector<std::string> walk(WorkArea& t) {
    std::vector<std::string> out;
    for (t.goTop(); !t.eof(); t.skip()) out.push_back(text::trimmedRight(t.text("MARCA")));
    return out;
}

// Opens the table again and lists it in index order after checking that every name is
// found by a seek.
std::vector<std::string> reopen(const fs::path& table) {
    WorkArea& t = use(table);
    t.openIndex(fs::path(table).replace_extension(".CDX"));
    std::vector<std::string> names = walk(t);
    for (const auto& n : names) EXPECT_TRUE(t.seek(n)) << n;
    std::uint32_t count = t.recordCount();
    closeAll();
    names.push_back("records: " + std::to_string(count));
    return names;
}

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(folder)) r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
}

const std::vector<std::string> kTableFiles = {"T.CDX", "T.DBF"};

void addModel(const char* name) {
    WorkArea& t = use("T");
    t.openIndex("T.CDX");
    t.appendBlank();
    t.write("MARCA", name);
    t.commit();
    closeAll();
}

void pack() {
    WorkArea& t = use("T");
    t.openIndex("T.CDX");
    t.pack();
    closeAll();
}

TEST(TableIdentity, APackAndAnIndexRewriteThroughLinksChangeTheFilesTheyLeadTo) {
    TempFolder tmp;
    fs::create_directory(tmp / "shared");
    fs::create_directory(tmp / "work");
    makeTable(tmp / "shared");
    fs::create_symlink("../shared/T.DBF", tmp / "work/T.DBF");
    fs::create_symlink("../shared/T.CDX", tmp / "work/T.CDX");
    {
        CurrentFolder here(tmp / "work");
        pack();
        addModel("ECO");
    }
    EXPECT_TRUE(fs::is_symlink(tmp / "work/T.DBF"));
    EXPECT_TRUE(fs::is_symlink(tmp / "work/T.CDX"));
    EXPECT_EQ(entries(tmp / "work"), kTableFiles);
    EXPECT_EQ(entries(tmp / "shared"), kTableFiles);
    EXPECT_EQ(reopen(tmp / "shared/T.DBF"), (std::vector<std::string>{"ALFA", "CHARLIE", "DELTA", "ECO", "records: 4"}));
}

TEST(TableIdentity, APackAndAnIndexRewriteKeepModeOwnerGroupAndDosMarks) {
    TempFolder tmp;
    if (!testing::keepsUserAttributes(tmp.path())) {
        GTEST_SKIP() << "no user extended attributes in " << tmp.path();
    }
    makeTable(tmp.path());
    for (const auto& name : kTableFiles) {
        std::string f = tmp / name;
        ::chmod(f.c_str(), 0640);
        testing::setAttribute(f, "user.DOSATTRIB", kDosMarks);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(f.c_str(), 12345, 23456), 0);
        }
    }
    FileIdentity table = identityOf(tmp / "T.DBF");
    FileIdentity index = identityOf(tmp / "T.CDX");
    CurrentFolder here(tmp.path());
    addModel("ECO");
    EXPECT_EQ(identityOf("T.CDX"), index);
    pack();
    EXPECT_EQ(identityOf("T.DBF"), table);
    EXPECT_EQ(identityOf("T.CDX"), index);
    EXPECT_EQ(identityOf("T.DBF").mode, 0640u);
    EXPECT_EQ(identityOf("T.DBF").attributes.at("user.DOSATTRIB"), kDosMarks);
    EXPECT_EQ(reopen("T.DBF"), (std::vector<std::string>{"ALFA", "CHARLIE", "DELTA", "ECO", "records: 4"}));
}

// The registry's add and delete, by a user who may write the table and its index but
// not their folder: the index is rewritten in its own bytes, the table never is. A pack
// leaves the deleted record in it, marked and hidden, until a pack in a folder that
// takes new files removes it.
TEST(TableIdentity, InAFolderItsUserMayNotWriteAPackWaitsAndTheDeletedRecordStaysHidden) {
    TempFolder tmp;
    fs::create_directory(tmp / "ro");
    makeTable(tmp / "ro");
    ino_t tableInode = identityOf(tmp / "ro/T.DBF").inode;
    const std::vector<std::string> withEco = {"ALFA", "CHARLIE", "DELTA", "ECO", "records: 5"};
    int code = testing::runWithoutFolderWrite(tmp / "ro", [&] {
        CurrentFolder here(tmp / "ro");
        addModel("ECO");
        if (reopen("T.DBF") != withEco) return 2;
        std::string before = testing::fileContents("T.DBF");
        pack();
        if (testing::fileContents("T.DBF") != before) return 3;
        if (reopen("T.DBF") != withEco) return 4;
        return 0;
    });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(entries(tmp / "ro"), kTableFiles);
    EXPECT_EQ(identityOf(tmp / "ro/T.DBF").inode, tableInode);
    {
        CurrentFolder here(tmp / "ro");
        pack();
    }
    EXPECT_EQ(reopen(tmp / "ro/T.DBF"), (std::vector<std::string>{"ALFA", "CHARLIE", "DELTA", "ECO", "records: 4"}));
}

// A shared folder (mode 1777) whose table files another user owns and lets everyone
// write (0666): the pack may make its new files there but not rename them over that
// user's. It takes the same way as a folder that refuses new files, and leaves nothing.
TEST(TableIdentity, InASharedFolderWhereAnotherUserOwnsTheFilesAPackWaitsAndLeavesNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give the files to another user";
    TempFolder tmp;
    fs::create_directory(tmp / "shared");
    makeTable(tmp / "shared");
    for (const auto& name : kTableFiles) {
        std::string f = tmp / ("shared/" + name);
        ASSERT_EQ(::chown(f.c_str(), 12345, 12345), 0);
        ASSERT_EQ(::chmod(f.c_str(), 0666), 0);
    }
    ASSERT_EQ(::chmod((tmp / "shared").c_str(), 01777), 0);
    const std::vector<std::string> withEco = {"ALFA", "CHARLIE", "DELTA", "ECO", "records: 5"};
    int code = testing::runAsOtherUser(tmp / "shared", [&] {
        CurrentFolder here(tmp / "shared");
        addModel("ECO");
        for (int i = 0; i < 2; ++i) {
            pack();
            if (reopen("T.DBF") != withEco) return 2;
        }
        return 0;
    });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(entries(tmp / "shared"), kTableFiles);
    EXPECT_EQ(identityOf(tmp / "shared/T.DBF").owner, 12345u);
    EXPECT_EQ(identityOf(tmp / "shared/T.CDX").owner, 12345u);
}

TEST(TableIdentity, AReadOnlyTableInAFolderItsUserMayNotWriteStillFailsToOpen) {
    TempFolder tmp;
    fs::create_directory(tmp / "ro");
    makeTable(tmp / "ro");
    ::chmod((tmp / "ro/T.DBF").c_str(), 0444);
    int code = testing::runWithoutFolderWrite(tmp / "ro", [&] {
        try {
            use(tmp / "ro/T.DBF");
        } catch (const TableError& e) {
            return e.kind() == Failure::AccessDenied ? 0 : 2;
        }
        return 3;
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace korvalin::platform::table
