#include "shell/scratch.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "shell/exit.h"
#include "support/temp_folder.h"

namespace korvalin::shell {
namespace {

using testing::TempFolder;

// Restores an environment variable as it was when the test ends.
class KeptVariable {
public:
    explicit KeptVariable(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) before_ = v;
    }
    ~KeptVariable() {
        if (before_) {
            ::setenv(name_, before_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    KeptVariable(const KeptVariable&) = delete;
    KeptVariable& operator=(const KeptVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> before_;
};

// Points TEMP at a fresh folder for one test.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TEMP", temp_.path().c_str(), 1);
        scratch_ = temp_ / "qm_temp";
    }
    std::string file(const std::string& name, const char* marks = nullptr, mode_t mode = 0644) {
        std::string p = scratch_ + "/" + name;
        std::ofstream(p) << "x";
        ::chmod(p.c_str(), mode);
        if (marks) {
            EXPECT_EQ(::lsetxattr(p.c_str(), "user.DOSATTRIB", marks, std::strlen(marks), 0), 0);
        }
        return p;
    }
    bool exists(const std::string& name) {
        struct stat st;
        return ::lstat((scratch_ + "/" + name).c_str(), &st) == 0;
    }

    KeptVariable keptTemp_{"TEMP"};
    KeptVariable keptTmpdir_{"TMPDIR"};
    TempFolder temp_;
    std::string scratch_;
};

TEST_F(ScratchTest, TheUsersTemporaryFolderIsTempElseTmpdirElseTmp) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> variables;  // nullptr: unset
        std::string folder;
    };
    const Case cases[] = {
        {"TEMP wins", {{"TEMP", "/var/tmp/t"}, {"TMPDIR", "/srv/tmpdir"}}, "/var/tmp/t"},
        {"TEMP in another letter case", {{"TEMP", nullptr}, {"Temp", "/var/tmp/"}, {"TMPDIR", "/srv/tmpdir"}},
         "/var/tmp/"},
        {"TMPDIR without TEMP", {{"TEMP", nullptr}, {"TMPDIR", "/srv/tmpdir"}}, "/srv/tmpdir"},
        {"TMPDIR behind an empty TEMP", {{"TEMP", ""}, {"TMPDIR", "/srv/tmpdir"}}, "/srv/tmpdir"},
        {"neither", {{"TEMP", nullptr}, {"TMPDIR", nullptr}}, "/tmp"},
        {"both empty", {{"TEMP", ""}, {"TMPDIR", ""}}, "/tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeptVariable keptOtherCase("Temp");
        for (auto [name, value] : c.variables) {
            if (value) {
                ::setenv(name, value, 1);
            } else {
                ::unsetenv(name);
            }
        }
        EXPECT_EQ(userTemporaryFolder(), c.folder);
        EXPECT_EQ(scratchFolderPath(), c.folder + "/qm_temp");
    }
}

// Each road to the folder is taken for real: made private, then emptied at the exit.
TEST_F(ScratchTest, TheFolderIsMadeAndEmptiedOnEachRoad) {
    TempFolder viaTmpdir;
    struct Road {
        const char* name;
        const char* temp;    // nullptr: unset
        const char* tmpdir;  // nullptr: unset
        std::string folder;
    };
    const Road roads[] = {
        {"TEMP", temp_.path().c_str(), nullptr, temp_.path()},
        {"TMPDIR", nullptr, viaTmpdir.path().c_str(), viaTmpdir.path()},
        {"/tmp", nullptr, nullptr, "/tmp"},
    };
    for (const Road& r : roads) {
        SCOPED_TRACE(r.name);
        r.temp ? ::setenv("TEMP", r.temp, 1) : ::unsetenv("TEMP");
        r.tmpdir ? ::setenv("TMPDIR", r.tmpdir, 1) : ::unsetenv("TMPDIR");
        const std::string folder = r.folder + "/qm_temp";
        struct stat st;
        // /tmp/qm_temp may be there already, from a run of the program on this machine.
        const bool madeHere = ::lstat(folder.c_str(), &st) != 0;
        createScratchFolder();
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        if (madeHere) {
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
        const std::string leftover = folder + "/leftover-" + std::to_string(::getpid());
        std::ofstream(leftover) << "x";
        LIMPATEMP();
        EXPECT_NE(::lstat(leftover.c_str(), &st), 0);
        if (madeHere) ::rmdir(folder.c_str());
    }
}

TEST_F(ScratchTest, CreatedPrivateToTheUser) {
    createScratchFolder();
    struct stat st;
    ASSERT_EQ(::stat(scratch_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ScratchTest, CleanUpFollowsTheMarks) {
    createScratchFolder();
    file("plain");
    file("noextension_archive", "0x20");
    file("readonly_archive", nullptr, 0444);       // no stored marks: R from the mode, A
    file("readonly_archive_stored", "0x21");
    file("readonly_only", "0x1");
    file("readonly_only_mode", "0x0", 0444);
    file("hidden_stored", "0x22");
    file(".dotfile");
    file("system", "0x24");
    file("readonly_hidden_archive", "0x23");
    ::mkdir((scratch_ + "/sub").c_str(), 0700);
    file("sub/inside");
    ::symlink((temp_ / "outside").c_str(), (scratch_ + "/link").c_str());
    std::ofstream(temp_ / "outside") << "keep";

    LIMPATEMP();

    EXPECT_FALSE(exists("plain"));
    EXPECT_FALSE(exists("noextension_archive"));
    EXPECT_FALSE(exists("readonly_archive"));
    EXPECT_FALSE(exists("readonly_archive_stored"));
    EXPECT_TRUE(exists("readonly_only"));
    EXPECT_EQ(platform::fileMarks(scratch_ + "/readonly_only"), std::optional<unsigned>(platform::kReadOnly))
        << "read-only alone keeps its marks";
    EXPECT_TRUE(exists("readonly_only_mode"));
    EXPECT_TRUE(exists("hidden_stored"));
    EXPECT_TRUE(exists(".dotfile"));
    EXPECT_TRUE(exists("system"));
    EXPECT_TRUE(exists("readonly_hidden_archive"));
    EXPECT_TRUE(exists("sub/inside"));
    EXPECT_FALSE(exists("link")) << "the link goes";
    EXPECT_TRUE(platform::fileExists(temp_ / "outside")) << "its target stays";
}

TEST_F(ScratchTest, AFileThatCannotGoDoesNotStopTheOthers) {
    createScratchFolder();
    // Names sorted or not, the read-only one sits among deletable ones.
    for (int i = 0; i < 5; ++i) file("a" + std::to_string(i));
    file("a2stuck", "0x1");
    for (int i = 5; i < 10; ++i) file("a" + std::to_string(i));
    LIMPATEMP();
    auto left = platform::listDirectory(scratch_ + "/*.*", platform::kListHidden | platform::kListSystem);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, "a2stuck");
}

TEST_F(ScratchTest, MissingFolderIsAnEmptyCleanUp) {
    EXPECT_NO_FATAL_FAILURE(LIMPATEMP());
    EXPECT_FALSE(platform::isFolder(scratch_));
}

TEST_F(ScratchTest, RefusesALinkedOrForeignFolder) {
    std::string elsewhere = temp_ / "victim";
    ::mkdir(elsewhere.c_str(), 0755);
    std::ofstream(elsewhere + "/precious") << "x";
    ::symlink(elsewhere.c_str(), scratch_.c_str());
    LIMPATEMP();
    EXPECT_TRUE(platform::fileExists(elsewhere + "/precious"));

    if (::geteuid() == 0) {
        ::unlink(scratch_.c_str());
        ::mkdir(scratch_.c_str(), 0700);
        file("theirs");
        ASSERT_EQ(::chown(scratch_.c_str(), 65534, 65534), 0);
        LIMPATEMP();
        EXPECT_TRUE(exists("theirs")) << "a folder of another user is left alone";
    }
}

TEST_F(ScratchTest, GeneratedNames) {
    EXPECT_EQ(scratchFileName(407), scratch_ + "/TEMP407");
    std::string prefix = scratch_ + "/TEMP";
    for (int i = 0; i < 2000; ++i) {
        std::string name = GERAFILE();
        EXPECT_EQ(CFILE(), name);
        ASSERT_THAT(name, ::testing::StartsWith(prefix));
        std::string digits = name.substr(prefix.size());
        ASSERT_FALSE(digits.empty());
        ASSERT_LE(digits.size(), 5u);
        ASSERT_NE(digits[0], '0');
        ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
    }
    EXPECT_FALSE(platform::fileExists(CFILE()));
}

TEST_F(ScratchTest, SairEmptiesClosesInOrderAndEndsWithZero) {
    createScratchFolder();
    file("leftover");
    std::string log = temp_ / "order";
    EXPECT_EXIT(
        {
            exitHooks().closeAllTables = [&] {
                std::ofstream(log, std::ios::app) << (exists("leftover") ? "tables-before-clean " : "close ");
            };
            exitHooks().postQuit = [&] { std::ofstream(log, std::ios::app) << "quit"; };
            SAIR();
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(exists("leftover"));
    std::ifstream in(log);
    std::string order((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(order, "close quit");
}

}  // namespace
}  // namespace korvalin::shell
