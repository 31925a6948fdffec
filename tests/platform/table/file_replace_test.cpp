// A file's new content replaces the old one without changing what the file is, on the
// operating system's files.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/table/file_replace.h"
#include "support/file_contents.h"
#include "support/file_identity.h"
#include "support/temp_folder.h"

namespace korvalin::platform::table {
namespace {

namespace fs = std::filesystem;
using testing::FileIdentity;
using testing::identityOf;
using testing::TempFolder;

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(folder)) r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
}

// Samba's form: the marks as text, then a binary block.
const std::string kDosMarks("0x22\0\x04\x00\x04\x00\x22\x00\x00\x00", 14);

TEST(FileReplace, ALinkStaysALinkAndTheFileItLeadsToGetsTheContent) {
    TempFolder tmp;
    fs::create_directory(tmp / "shared");
    fs::create_directory(tmp / "work");
    tmp.write("shared/F", "old content");
    fs::create_symlink("../shared/F", tmp / "work/F");
    replaceContent(osFileSystem(), tmp / "work/F", bytes("new"));
    EXPECT_TRUE(fs::is_symlink(tmp / "work/F"));
    EXPECT_EQ(testing::fileContents(tmp / "shared/F"), "new");
    EXPECT_EQ(entries(tmp / "work"), std::vector<std::string>{"F"});
    EXPECT_EQ(entries(tmp / "shared"), std::vector<std::string>{"F"});
}

TEST(FileReplace, ModeOwnerGroupAndExtendedAttributesAreKept) {
    TempFolder tmp;
    if (!testing::keepsUserAttributes(tmp.path())) {
        GTEST_SKIP() << "no user extended attributes in " << tmp.path();
    }
    std::string f = tmp.write("F", "old content");
    ::chmod(f.c_str(), 0640);
    testing::setAttribute(f, "user.DOSATTRIB", kDosMarks);
    testing::setAttribute(f, "user.comment", "balança");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(f.c_str(), 12345, 23456), 0);
    }
    FileIdentity before = identityOf(f);

    replaceContent(osFileSystem(), f, bytes("new"));
    FileIdentity after = identityOf(f);
    EXPECT_EQ(testing::fileContents(f), "new");
    EXPECT_NE(after.inode, before.inode) << "the crash-safe way makes a new file";
    EXPECT_EQ(after.mode, 0640u);
    EXPECT_EQ(after.attributes, before.attributes);
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(after.group, before.group);
}

TEST(FileReplace, ANewFileTakesTheModeThatNewFilesGet) {
    TempFolder tmp;
    mode_t mask = ::umask(027);
    replaceContent(osFileSystem(), tmp / "F", bytes("made"));
    ::umask(mask);
    EXPECT_EQ(testing::fileContents(tmp / "F"), "made");
    EXPECT_EQ(identityOf(tmp / "F").mode, 0640u);
}

// A folder the user may not write: no new file beside the old one, so the old one's
// own bytes take the content, longer or shorter than before.
TEST(FileReplace, AFolderThatRefusesNewFilesGetsTheContentInPlace) {
    TempFolder tmp;
    fs::create_directory(tmp / "ro");
    std::string f = tmp.write("ro/F", "twelve bytes");
    std::string g = tmp.write("ro/G", "short");
    ino_t inode = identityOf(f).inode;
    int code = testing::runWithoutFolderWrite(tmp / "ro", [&] {
        if (::access((tmp / "ro").c_str(), W_OK) == 0) return 2;  // the folder must refuse
        replaceContent(osFileSystem(), f, bytes("four"));
        replaceContent(osFileSystem(), g, bytes("a longer one"));
        return 0;
    });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(testing::fileContents(f), "four");
    EXPECT_EQ(testing::fileContents(g), "a longer one");
    EXPECT_EQ(identityOf(f).inode, inode);
    EXPECT_EQ(entries(tmp / "ro"), (std::vector<std::string>{"F", "G"}));
}

TEST(FileReplace, WithoutAFolderToWriteAReadOnlyOrMissingFileStillFails) {
    TempFolder tmp;
    fs::create_directory(tmp / "ro");
    std::string f = tmp.write("ro/F", "old");
    ::chmod(f.c_str(), 0444);
    int code = testing::runWithoutFolderWrite(tmp / "ro", [&] {
        auto kindOf = [](const fs::path& p) {
            try {
                replaceContent(osFileSystem(), p, bytes("new"));
            } catch (const IoError& e) {
                return e.kind == IoFailure::AccessDenied ? 0 : 1;
            }
            return 1;
        };
        return kindOf(f) | kindOf(tmp / "ro/NEW") << 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(testing::fileContents(f), "old");
    EXPECT_EQ(entries(tmp / "ro"), std::vector<std::string>{"F"});
}

}  // namespace
}  // namespace korvalin::platform::table
