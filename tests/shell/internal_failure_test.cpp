#include "shell/internal_failure.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>

#include "support/temp_folder.h"

namespace korvalin::shell {
namespace {

using testing::CurrentFolder;
using testing::TempFolder;

[[gnu::noinline]] void throwEscaped() { throw std::runtime_error("escaped"); }
// An exception leaving a noexcept function, as one leaving a C callback would.
void callThroughNoexcept() noexcept { throwEscaped(); }

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(InternalFailure, WritesErrorLogReplacingTheOldOneAndEndsWithOne) {
    TempFolder dir;
    CurrentFolder cd(dir.path());
    dir.write("error.log", std::string(5000, 'z'));
    EXPECT_EXIT(internalFailure("Falha de teste"), ::testing::ExitedWithCode(1), "");
    std::string log = read(dir / "error.log");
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
    EXPECT_THAT(read(dir / "error.log"), ::testing::HasSubstr("escaped"));
}

}  // namespace
}  // namespace korvalin::shell
