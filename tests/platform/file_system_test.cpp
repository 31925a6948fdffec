#include "platform/file_system.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "support/temp_folder.h"

namespace korvalin::platform {
namespace {

using testing::TempFolder;

void storeMarks(const std::string& path, const char* text) {
    ASSERT_EQ(::lsetxattr(path.c_str(), "user.DOSATTRIB", text, std::strlen(text), 0), 0)
        << "the test folder's file system must keep user extended attributes";
}

const DirEntry* find(const std::vector<DirEntry>& list, const std::string& name) {
    auto it = std::find_if(list.begin(), list.end(), [&](const DirEntry& e) { return e.name == name; });
    return it == list.end() ? nullptr : &*it;
}

TEST(FileSystem, AttributeTextKeepsTheDosOrder) {
    EXPECT_EQ(attributeText(0), "");
    EXPECT_EQ(attributeText(kArchive | kReadOnly), "RA");
    EXPECT_EQ(attributeText(0x3F), "RHSVDA");
    EXPECT_EQ(attributeText(kDirectory | kHidden), "HD");
}

TEST(FileSystem, MaskMatching) {
    struct Case { const char* mask; const char* name; bool match; };
    const Case cases[] = {
        {"*.*", "noextension", true},
        {"*.*", ".hidden", true},
        {"*", "a.b.c", true},
        {"korvalin", "KORVALIN", true},
        {"KorValin", "korvalin", true},
        {"korvalin", "korvalin2", false},
        {"*.txt", "peso.TXT", true},
        {"*.txt", "peso.txt.bak", false},
        {"peso.*", "peso", true},
        {"peso.*", "peso.txt", true},
        {"peso.*", "pesos", false},
        {"te?p*", "TEMP407", true},
        {"te?p*", "tep", false},
        {"", "", true},
        {"", "a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(maskMatches(c.mask, c.name), c.match) << c.mask << " / " << c.name;
}

TEST(FileSystem, ListingGivesMarksFromAttributeOrFallback) {
    TempFolder dir;
    dir.write("plain.txt", "12345");
    std::string ro = dir.write("readonly");
    ::chmod(ro.c_str(), 0444);
    storeMarks(dir.write("stored_r"), "0x1");
    storeMarks(dir.write("stored_ha"), "0x22");
    storeMarks(dir.write("stored_sa"), "0x24");
    dir.write(".dotfile");
    ::mkdir((dir / "sub").c_str(), 0755);
    ::mkfifo((dir / "pipe").c_str(), 0644);
    ::symlink("/etc/passwd", (dir / "link").c_str());

    auto plain = listDirectory(dir / "*.*");
    std::vector<std::string> names;
    for (const auto& e : plain) names.push_back(e.name);
    EXPECT_THAT(names, ::testing::UnorderedElementsAre("plain.txt", "readonly", "stored_r", "link"));
    EXPECT_EQ(find(plain, "plain.txt")->attributes, "A");
    EXPECT_EQ(find(plain, "plain.txt")->size, 5u);
    EXPECT_EQ(find(plain, "readonly")->attributes, "RA");
    EXPECT_EQ(find(plain, "stored_r")->attributes, "R");
    EXPECT_EQ(find(plain, "link")->attributes, "") << "a link is listed by itself, not its target";

    auto all = listDirectory(dir / "*", kListHidden | kListSystem | kListFolders);
    EXPECT_EQ(all.size(), 9u) << "never . or ..";
    EXPECT_EQ(find(all, "stored_ha")->attributes, "HA");
    EXPECT_EQ(find(all, "stored_sa")->attributes, "SA");
    EXPECT_EQ(find(all, ".dotfile")->attributes, "HA");
    EXPECT_EQ(find(all, "sub")->attributes, "D");
    EXPECT_EQ(find(all, "pipe")->attributes, "S");
}

TEST(FileSystem, ListingGivesLocalDateAndTimeOfLastChange) {
    TempFolder dir;
    std::string f = dir.write("old");
    std::tm local{};
    local.tm_year = 1999 - 1900;
    local.tm_mon = 1;
    local.tm_mday = 7;
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_sec = 7;
    local.tm_isdst = -1;
    struct timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);

    auto list = listDirectory(dir / "OLD");
    ASSERT_EQ(list.size(), 1u);
    const FileStamp& s = list[0].stamp;
    EXPECT_EQ(s.year, 1999);
    EXPECT_EQ(s.month, 2);
    EXPECT_EQ(s.day, 7);
    EXPECT_EQ(timeText(s), "09:05:07");
}

TEST(FileSystem, ListingOfAMissingFolderIsEmpty) {
    TempFolder dir;
    EXPECT_TRUE(listDirectory(dir / "missing/*.*").empty());
}

TEST(FileSystem, DeleteFollowsDosRules) {
    TempFolder dir;
    std::string plain = dir.write("plain");
    std::string ro = dir.write("ro");
    ::chmod(ro.c_str(), 0444);
    std::string storedRo = dir.write("stored_ro");
    storeMarks(storedRo, "0x21");
    ::mkdir((dir / "sub").c_str(), 0755);
    std::string target = dir.write("target");
    ::symlink(target.c_str(), (dir / "link").c_str());

    EXPECT_TRUE(deleteFile(plain));
    EXPECT_FALSE(fileExists(plain));
    EXPECT_FALSE(deleteFile(ro)) << "read-only by permission";
    EXPECT_FALSE(deleteFile(storedRo)) << "read-only by the stored mark";
    EXPECT_FALSE(deleteFile(dir / "sub"));
    EXPECT_TRUE(isFolder(dir / "sub"));
    EXPECT_TRUE(deleteFile(dir / "link"));
    EXPECT_TRUE(fileExists(target)) << "deleting a link leaves its target";
    EXPECT_FALSE(deleteFile(dir / "missing"));
}

TEST(FileSystem, SetMarksClearsReadOnlyAndNeverFollowsALink) {
    TempFolder dir;
    std::string ro = dir.write("ro");
    ::chmod(ro.c_str(), 0444);
    ASSERT_TRUE(setFileMarks(ro, kArchive));
    EXPECT_EQ(fileMarks(ro), std::optional<unsigned>(kArchive));
    struct stat st;
    ::stat(ro.c_str(), &st);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
    EXPECT_TRUE(deleteFile(ro));

    std::string f = dir.write("f");
    ASSERT_TRUE(setFileMarks(f, kReadOnly | kHidden));
    EXPECT_EQ(fileMarks(f), std::optional<unsigned>(kReadOnly | kHidden));
    ::stat(f.c_str(), &st);
    EXPECT_FALSE(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH));

    std::string target = dir.write("target");
    ::chmod(target.c_str(), 0444);
    ::symlink(target.c_str(), (dir / "link").c_str());
    EXPECT_FALSE(setFileMarks(dir / "link", kArchive));
    ::stat(target.c_str(), &st);
    EXPECT_FALSE(st.st_mode & S_IWUSR) << "the link's target is untouched";
    EXPECT_FALSE(setFileMarks(dir / "missing", kArchive));
}

TEST(FileSystem, FolderOpenRefusesALinkAndWorksInsideTheOpenedFolder) {
    TempFolder dir;
    ::mkdir((dir / "real").c_str(), 0700);
    ::symlink((dir / "real").c_str(), (dir / "alias").c_str());
    EXPECT_FALSE(Folder::open(dir / "alias").has_value());
    EXPECT_FALSE(Folder::open(dir / "missing").has_value());

    auto folder = Folder::open(dir / "real");
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(folder->ownedByUser());
    dir.write("real/a");
    // The opened folder keeps meaning the same folder after its name is moved away.
    ASSERT_EQ(::rename((dir / "real").c_str(), (dir / "moved").c_str()), 0);
    ::mkdir((dir / "real").c_str(), 0700);
    dir.write("real/a");
    EXPECT_TRUE(folder->remove("a"));
    EXPECT_FALSE(fileExists(dir / "moved/a"));
    EXPECT_TRUE(fileExists(dir / "real/a"));
    EXPECT_FALSE(folder->remove("../real/a")) << "only entries of the folder itself";
}

TEST(FileSystem, FoldersAndExistence) {
    TempFolder dir;
    EXPECT_TRUE(createFolder(dir / "pub"));
    EXPECT_TRUE(isFolder(dir / "pub"));
    EXPECT_FALSE(fileExists(dir / "pub"));
    EXPECT_FALSE(createFolder(dir / "pub")) << "already there";
    EXPECT_FALSE(createFolder(dir / "a/b")) << "only the last folder is created";

    mode_t old = ::umask(0);
    EXPECT_TRUE(createFolder(dir / "private", true));
    ::umask(old);
    struct stat st;
    ::stat((dir / "private").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    dir.write("update");
    EXPECT_TRUE(fileExists(dir / "update"));
    EXPECT_FALSE(isFolder(dir / "update"));
    EXPECT_FALSE(createFolder(dir / "update"));
}

TEST(FileSystem, EnvironmentIgnoresCaseAndPrefersTheExactName) {
    ::unsetenv("KORVALIN_PROBE");
    ::setenv("Korvalin_Probe", "mixed", 1);
    EXPECT_EQ(environment("KORVALIN_PROBE"), std::optional<std::string>("mixed"));
    EXPECT_EQ(environment("korvalin_probe"), std::optional<std::string>("mixed"));
    ::setenv("korvalin_probe", "lower", 1);
    EXPECT_EQ(environment("korvalin_probe"), std::optional<std::string>("lower"));
    ::setenv("KORVALIN_PROBE_EMPTY", "", 1);
    EXPECT_EQ(environment("korvalin_probe_empty"), std::optional<std::string>(""));
    ::unsetenv("Korvalin_Probe");
    ::unsetenv("korvalin_probe");
    ::unsetenv("KORVALIN_PROBE_EMPTY");
    EXPECT_EQ(environment("korvalin_probe"), std::nullopt);
    EXPECT_EQ(environment("KORVALIN_PROBE_"), std::nullopt);
}

TEST(FileSystem, ProgramPathIsTheRunningFile) {
    std::string p = programPath();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.front(), '/');
    EXPECT_THAT(p, ::testing::EndsWith("/unit_tests"));
    EXPECT_TRUE(fileExists(p));
}

}  // namespace
}  // namespace korvalin::platform
