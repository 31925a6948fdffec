#include "shell/identity.h"

#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/file_system.h"
#include "shell/settings.h"
#include "support/temp_folder.h"

namespace korvalin::shell {
namespace {

using testing::CurrentFolder;
using testing::TempFolder;

void touch(const std::string& path, int y, int mo, int d, int h, int mi, int s) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    t.tm_isdst = -1;
    std::time_t when = std::mktime(&t);
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(Identity, VersionAndTitle) {
    EXPECT_EQ(GETFILEVERSIONINFO(), "1.0004");
    EXPECT_EQ(windowTitle(), "Korvalin - Vs. 1.0004");
}

TEST(Identity, ProgramName) {
    EXPECT_EQ(NOMEEXECUTAVEL(), "unit_tests");
    EXPECT_EQ(NOMEEXECUTAVEL(true), platform::programPath());
}

TEST(Identity, FileStampText) {
    TempFolder dir;
    CurrentFolder cd(dir.path());
    touch(dir.write("Medrova.exe"), 2011, 2, 7, 10, 20, 30);
    touch(dir.write("old.txt"), 1999, 12, 31, 9, 5, 7);
    settings().fourDigitYears = false;
    settings().dateFormat = "dd/mm/yy";
    EXPECT_EQ(DATA_HORA_ARQ("MEDROVA.EXE"), "07/02/2011 - 10:20:30");
    EXPECT_EQ(DATA_HORA_ARQ("old.txt"), "31/12/1999 - 09:05:07");
    EXPECT_TRUE(settings().fourDigitYears);
    EXPECT_EQ(settings().dateFormat, "dd/mm/yyyy");
}

TEST(Identity, MissingFileStillSetsTheDateRules) {
    TempFolder dir;
    CurrentFolder cd(dir.path());
    dir.write(".hidden");
    settings().fourDigitYears = false;
    settings().dateFormat = "dd/mm/yy";
    EXPECT_EQ(DATA_HORA_ARQ("missing"), "");
    EXPECT_EQ(DATA_HORA_ARQ(".hidden"), "") << "hidden files are not listed";
    EXPECT_EQ(settings().dateFormat, "dd/mm/yyyy");
}

TEST(Identity, ProgramFileOutsideTheCurrentFolderIsReadWhereItIs) {
    TempFolder dir;
    CurrentFolder cd(dir.path());
    std::string text = DATA_HORA_ARQ(NOMEEXECUTAVEL());
    auto own = platform::listDirectory(NOMEEXECUTAVEL(true));
    ASSERT_EQ(own.size(), 1u);
    ASSERT_EQ(text.size(), 21u);
    EXPECT_EQ(text.substr(13), platform::timeText(own[0].stamp));
    EXPECT_EQ(text.substr(10, 3), " - ");
}

// An update or a rebuild renames a new program file over the running one: the running
// program still knows its own name and path, and its date is the new file's.
TEST(Identity, TheProgramFileReplacedByARenameKeepsItsNameAndPath) {
    for (bool fromItsFolder : {true, false}) {
        SCOPED_TRACE(fromItsFolder ? "started in its own folder" : "started from another folder");
        TempFolder dir;
        TempFolder elsewhere;
        const std::string program = dir / "korvalin";
        const std::string probe = KORVALIN_BINARY_DIR "/tests/identity_probe";
        std::filesystem::copy_file(probe, program);
        ::chmod(program.c_str(), 0755);
        const std::string output = elsewhere / "output";

        pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir((fromItsFolder ? dir : elsewhere).path().c_str()) != 0) ::_exit(97);
            int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, STDOUT_FILENO);
            ::execl(program.c_str(), program.c_str(), elsewhere.path().c_str(), nullptr);
            ::_exit(98);
        }
        ASSERT_GT(pid, 0);
        // Once it has started from the old file, the new one takes its place.
        for (int i = 0; i < 1000 && !platform::fileExists(elsewhere / "ready"); ++i) ::usleep(10000);
        std::filesystem::copy_file(probe, program + ".new");
        touch(program + ".new", 2011, 2, 7, 10, 20, 30);
        ASSERT_EQ(::rename((program + ".new").c_str(), program.c_str()), 0);
        std::ofstream(elsewhere / "go") << "go";

        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::ifstream in(output);
        std::string name, path, stamp;
        std::getline(in, name);
        std::getline(in, path);
        std::getline(in, stamp);
        EXPECT_EQ(name, "korvalin");
        EXPECT_EQ(path, program);
        EXPECT_EQ(stamp, "07/02/2011 - 10:20:30");
    }
}

}  // namespace
}  // namespace korvalin::shell
