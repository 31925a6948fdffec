#include "shell/fatal_signals.h"

#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "platform/thread_start.h"
#include "shell/internal_failure.h"
#include "support/file_contents.h"
#include "support/temp_folder.h"

namespace korvalin::shell {
namespace {

using testing::CurrentFolder;
using testing::TempFolder;

// error.log as every internal failure leaves it, with the date in place.
::testing::Matcher<std::string> errorLogOf(const std::string& description) {
    return ::testing::MatchesRegex(
        "Erro interno do sistema Korvalin - Vs\\. 1\\.0004\r\n"
        "Data\\.: [0-9]{2}/[0-9]{2}/[0-9]{4} - [0-9]{2}:[0-9]{2}:[0-9]{2}\r\n"
        "Descri\xE7\xE3o\\.: " + description + "\r\n");
}

[[gnu::noinline]] int overflowTheStack(int depth) {
    if (depth < 0) return 0;  // never: only keeps the compiler from calling it endless
    volatile char room[4096];
    room[0] = static_cast<char>(depth);
    return overflowTheStack(depth + 1) + room[0];
}

TEST(FatalSignalsDeathTest, EachFatalSignalLeavesTheErrorLogOfAnInternalFailure) {
    GTEST_FLAG_SET(death_test_style, "fast");
    struct Case {
        int signal;
        std::string description;
    };
    const Case cases[] = {
        {SIGSEGV, "Sinal SIGSEGV: acesso inv\xE1lido \xE0 mem\xF3ria"},
        {SIGBUS, "Sinal SIGBUS: erro de barramento no acesso \xE0 mem\xF3ria"},
        {SIGFPE, "Sinal SIGFPE: erro aritm\xE9tico"},
        {SIGILL, "Sinal SIGILL: instru\xE7\xE3o inv\xE1lida"},
        {SIGABRT, "Sinal SIGABRT: t\xE9rmino anormal do programa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        TempFolder dir;
        CurrentFolder cd(dir.path());
        EXPECT_EXIT(
            {
                installFatalSignalHandler();
                std::raise(c.signal);
            },
            ::testing::ExitedWithCode(1), "");
        EXPECT_THAT(testing::fileContents(dir / "error.log"), errorLogOf(c.description));
    }
    // The frame is the one an exception leaves.
    TempFolder dir;
    CurrentFolder cd(dir.path());
    EXPECT_EXIT(internalFailure("Falha de teste"), ::testing::ExitedWithCode(1), "");
    EXPECT_THAT(testing::fileContents(dir / "error.log"), errorLogOf("Falha de teste"));
}

TEST(FatalSignalsDeathTest, AStackOverflowIsCaughtOnTheHandlersOwnStack) {
    GTEST_FLAG_SET(death_test_style, "fast");
    TempFolder dir;
    CurrentFolder cd(dir.path());
    EXPECT_EXIT(
        {
            installFatalSignalHandler();
            overflowTheStack(0);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_THAT(testing::fileContents(dir / "error.log"), ::testing::HasSubstr("Sinal SIGSEGV"));
}

TEST(FatalSignalsDeathTest, AStackOverflowOnAThreadTheProgramStartedEndsTheSameWay) {
    GTEST_FLAG_SET(death_test_style, "fast");
    TempFolder dir;
    CurrentFolder cd(dir.path());
    EXPECT_EXIT(
        {
            installFatalSignalHandler();
            std::thread t = platform::startThread([] { overflowTheStack(0); });
            t.join();
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_THAT(testing::fileContents(dir / "error.log"), errorLogOf("Sinal SIGSEGV: acesso inv\xE1lido \xE0 mem\xF3ria"));
}

TEST(FatalSignalsDeathTest, AnErrorLogThatCannotBeWrittenGoesToStandardErrorInUtf8) {
    GTEST_FLAG_SET(death_test_style, "fast");
    TempFolder dir;
    CurrentFolder cd(dir.path());
    ::mkdir((dir / "error.log").c_str(), 0755);
    EXPECT_EXIT(
        {
            installFatalSignalHandler();
            std::abort();
        },
        ::testing::ExitedWithCode(1),
        "Erro interno do sistema Korvalin - Vs\\. 1\\.0004.*Descri\xC3\xA7\xC3\xA3o\\.: Sinal SIGABRT: "
        "t\xC3\xA9rmino anormal do programa");
}

}  // namespace
}  // namespace korvalin::shell
