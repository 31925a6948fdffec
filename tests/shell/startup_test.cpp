/*
 * Checks the startup steps of the shell: which command-line argument is taken, the creation of the
 * update and scratch folders, the removal of the updater's leftover files, and the date format the
 * settings give. The folder tests run in a temporary current folder with TEMP pointed into it.
 */
#include "shell/startup.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/file_system.h"
#include "shell/settings.h"
#include "support/temp_folder.h"

namespace korvalin::shell {
namespace {

using testing::CurrentFolder;
using testing::TempFolder;

// Each expectation is the first argument after the program name that does not begin with "//", an
// empty one included; "/a" is kept, and "//" alone is skipped.
TEST(CommandLine, ArgumentRule) {
    struct Case { std::vector<const char*> argv; std::optional<std::string> arg; };
    const Case cases[] = {
        {{"korvalin"}, std::nullopt},
        {{"korvalin", "x"}, "x"},
        {{"korvalin", ""}, ""},
        {{"korvalin", "//a", "//b"}, std::nullopt},
        {{"korvalin", "//a", "second", "third"}, "second"},
        {{"korvalin", "/a"}, "/a"},
        {{"korvalin", "//"}, std::nullopt},
        {{"korvalin", "//x", ""}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(commandArgument(static_cast<int>(c.argv.size()), c.argv.data()), c.arg)
            << c.argv.size() << " arguments";
}

class StartupFolders : public ::testing::Test {
protected:
    // Saves any TEMP of the process so TearDown can restore it, then points TEMP at a tmp folder
    // inside the test's current folder and creates that folder.
    void SetUp() override {
        if (const char* t = std::getenv("TEMP")) before_ = t;
        ::setenv("TEMP", (cwd_ / "tmp").c_str(), 1);
        ::mkdir((cwd_ / "tmp").c_str(), 0755);
    }
    // With no TEMP before the test, unsets it rather than leaving the test's path behind for later
    // tests.
    void TearDown() override {
        if (before_) {
            ::setenv("TEMP", before_->c_str(), 1);
        } else {
            ::unsetenv("TEMP");
        }
    }
    TempFolder cwd_;
    // Declared after cwd_ so it is constructed from an existing folder; members are built in
    // declaration order.
    CurrentFolder cd_{cwd_.path()};
    std::optional<std::string> before_;
};

TEST_F(StartupFolders, CreatesUpdateAndScratch) {
    createStartupFolders();
    EXPECT_TRUE(platform::isFolder(cwd_ / "update"));
    EXPECT_TRUE(platform::isFolder(cwd_ / "tmp/qm_temp"));
    // With both folders already present, a second call must leave them as they are.
    createStartupFolders();  // present: nothing happens
    EXPECT_TRUE(platform::isFolder(cwd_ / "update"));
}

// A plain file named "update" is not replaced by a folder, and the scratch folder under TEMP is
// still made.
TEST_F(StartupFolders, AFileNamedUpdateStaysAFile) {
    cwd_.write("update", "mine");
    EXPECT_NO_THROW(createStartupFolders());
    EXPECT_TRUE(platform::fileExists(cwd_ / "update"));
    EXPECT_TRUE(platform::isFolder(cwd_ / "tmp/qm_temp"));
}

// TEMP names a folder whose parent "no" does not exist; the call must not create the missing
// parent.
TEST_F(StartupFolders, TempWithoutItsParentCreatesNothing) {
    ::setenv("TEMP", (cwd_ / "no/such").c_str(), 1);
    createStartupFolders();
    EXPECT_FALSE(platform::isFolder(cwd_ / "no"));
}

// Only update/medrova2.exe, update/versao.txt and medrova2.exe beside the program go; other.txt in
// update and versao.txt beside the program stay.
TEST_F(StartupFolders, RemovesTheThreeLeftoversOnly) {
    ::mkdir("update", 0755);
    cwd_.write("update/medrova2.exe");
    cwd_.write("update/versao.txt");
    cwd_.write("medrova2.exe");
    cwd_.write("update/other.txt");
    cwd_.write("versao.txt");
    removeUpdaterLeftovers();
    EXPECT_FALSE(platform::fileExists(cwd_ / "update/medrova2.exe"));
    EXPECT_FALSE(platform::fileExists(cwd_ / "update/versao.txt"));
    EXPECT_FALSE(platform::fileExists(cwd_ / "medrova2.exe"));
    EXPECT_TRUE(platform::fileExists(cwd_ / "update/other.txt"));
    EXPECT_TRUE(platform::fileExists(cwd_ / "versao.txt"));
    EXPECT_NO_THROW(removeUpdaterLeftovers()) << "missing files are no failure";
}

TEST(GlobalSettings, StartupDateFormatFollowsTheFourDigitYearSwitch) {
    // Starts from default settings so earlier tests leave nothing behind.
    settings() = GlobalSettings{};
    settings().fourDigitYears = true;  // what the program file's date read leaves
    setTableAndTextRules();
    // Day, month, year order: 7 February 2011 gives "07/02/2011", and after the switch is cleared
    // and only the date rules are set again, "07/02/11".
    setDateRulesAndSwitches();
    EXPECT_EQ(dateText(2011, 2, 7), "07/02/2011");
    settings().fourDigitYears = false;
    setDateRulesAndSwitches();
    EXPECT_EQ(dateText(2011, 2, 7), "07/02/11");
}

}  // namespace
}  // namespace korvalin::shell
