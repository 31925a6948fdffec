#include "shell/internal_failure.h"

#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>

#include "support/file_contents.h"
#include "support/temp_folder.h"

namespace korvalin::shell {
namespace {

using testing::CurrentFolder;
using testing::TempFolder;

[[gnu::noinline]] void throwEscaped() { throw std::runtime_error("escaped"); }
// An exception leaving a noexcept function, as one leaving a C callback would.
void callThroughNoexcept() noexcept { throwEscaped(); }

TEST(InternalFailure, WritesErrorLogReplacingTheOldOneAndEndsWithOne) {
    TempFolder dir;
    CurrentFolder cd(dir.path());
    dir.write("error.log", std::string(5000, 'z'));
    EXPECT_EXIT(internalFailure("Falha de teste"), ::testing::ExitedWithCode(1), "");
    std::string log = testing::fileContents(dir / "error.log");
    EXPECT_THAT(log, ::testing::HasSubstr("Descri\xE7\xE3o.: Falha de teste\r\n"));
    EXPECT_THAT(log, ::testing::HasSubstr("Korvalin - Vs. 1.0004"));
    EXPECT_EQ(log.find('z'), std::string::npos);
}

TEST(InternalFailure, DescribesEachKindOfException) {
    auto describe = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            return describeCurrentException();
        }
        return std::string();
    };
    EXPECT_EQ(describe([] { throw InternalError("Tabela danificada"); }), "Tabela danificada");
    EXPECT_EQ(describe([] { throw std::bad_alloc(); }), "Mem\xF3ria insuficiente");
    EXPECT_EQ(describe([] { throw std::runtime_error("boom"); }), "Exce\xE7\xE3o n\xE3o tratada: boom");
    EXPECT_EQ(describe([] { throw 42; }), "Exce\xE7\xE3o desconhecida n\xE3o tratada");
}

TEST(InternalFailure, AnUncaughtExceptionEndsThroughTheTerminateHandler) {
    TempFolder dir;
    CurrentFolder cd(dir.path());
    EXPECT_EXIT(
        {
            installTerminateHandler();
            callThroughNoexcept();
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_THAT(testing::fileContents(dir / "error.log"), ::testing::HasSubstr("escaped"));
}


// How error.log is opened: never through a link planted in its place, a new file 0644
// less the umask, and when it cannot be written the same text on standard error.
TEST(InternalFailure, ErrorLogDoesNotFollowALinkAndFallsBackToStandardError) {
    TempFolder dir;
    CurrentFolder cd(dir.path());
    const std::string victim = dir.write("victim", "precious");
    ASSERT_EQ(::symlink(victim.c_str(), (dir / "error.log").c_str()), 0);
    EXPECT_EXIT(internalFailure("Falha de teste"), ::testing::ExitedWithCode(1),
                "Erro interno do sistema Korvalin - Vs\\. 1\\.0004.*Descri\xC3\xA7\xC3\xA3o\\.: Falha de teste");
    EXPECT_EQ(testing::fileContents(victim), "precious");
    struct stat st;
    ASSERT_EQ(::lstat((dir / "error.log").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(InternalFailure, AnErrorLogThatCannotBeWrittenGoesToStandardError) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> plant;
    };
    const Case cases[] = {
        {"a folder", [](const std::string& p) { ::mkdir(p.c_str(), 0755); }},
        {"a FIFO nobody reads", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        CurrentFolder cd(dir.path());
        c.plant(dir / "error.log");
        EXPECT_EXIT(internalFailure("Falha de teste"), ::testing::ExitedWithCode(1),
                    "Data\\.: [0-9]{2}/[0-9]{2}/[0-9]{4} - [0-9]{2}:[0-9]{2}:[0-9]{2}.*Falha de teste");
    }
}

TEST(InternalFailure, ANewErrorLogIs0644LessTheUmask) {
    for (mode_t mask : {mode_t(0), mode_t(022), mode_t(027)}) {
        SCOPED_TRACE(mask);
        TempFolder dir;
        CurrentFolder cd(dir.path());
        EXPECT_EXIT(
            {
                ::umask(mask);
                internalFailure("Falha de teste");
            },
            ::testing::ExitedWithCode(1), "");
        struct stat st;
        ASSERT_EQ(::lstat((dir / "error.log").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0644u & ~mask);
    }
}

TEST(InternalFailure, AFailureTheUserCanMendIsSaidOnStandardErrorToo) {
    TempFolder dir;
    CurrentFolder cd(dir.path());
    EXPECT_EXIT(internalFailure("Nenhuma tela X dispon\xEDvel", FailureNotice::LogAndStandardError),
                ::testing::ExitedWithCode(1), "^Nenhuma tela X dispon\xC3\xADvel\n$");
    EXPECT_THAT(testing::fileContents(dir / "error.log"), ::testing::HasSubstr("Descri\xE7\xE3o.: Nenhuma tela X dispon\xEDvel\r\n"));
}

}  // namespace
}  // namespace korvalin::shell
