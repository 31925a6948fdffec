#include "shell/about_texts.h"

#include <gnu/libc-version.h>

#include "platform/cp1252_literal.h"
#include "shell/identity.h"

namespace korvalin::shell {

using namespace korvalin::literals;

namespace {

// A function of its own rather than the static's braced initializer: clang 14 crashes on
// these literals there.
MakerIdentity buildMaker() {
    return MakerIdentity{
        std::string("Quenmar Informática - Soluções em Pesagem Eletrônica"_w),
        std::string("Rua dos Pesadores, 1250 - Cep:13480-210"_w),
        std::string("Limeira - SP"_w),
        std::string("Fone:(19) 3441-7700 / (19) 3441-7701"_w),
        std::string("Web Site: www.quenmar.example"_w),
        std::string("https://www.quenmar.example/"),
        std::string("E-mail-Msn:suporte@quenmar.example"_w),
        std::string("Programador Responsavel.: Renato Quenmar Albuquerque"_w),
    };
}

}  // namespace

const MakerIdentity& maker() {
    static const MakerIdentity m = buildMaker();
    return m;
}

std::string runtimeVersionText() {
    std::string text;
#if defined(__clang__)
    text = "Clang " __clang_version__;
#elif defined(__GNUC__)
    text = "GCC " __VERSION__;
#else
    text = "C++";
#endif
#if defined(_GLIBCXX_RELEASE)
    text += ", libstdc++ " + std::to_string(_GLIBCXX_RELEASE) + " (" + std::to_string(__GLIBCXX__) + ")";
#endif
    text += std::string(", glibc ") + gnu_get_libc_version();
    return text;
}

std::string compilerLine(const std::string& kitVersion) {
    return std::string("Versão Compilador.: "_w) + runtimeVersionText() + " + " + kitVersion;
}

std::string updateLine() {
    return std::string("Data da Ultima Atualização.: "_w) + DATA_HORA_ARQ(NOMEEXECUTAVEL());
}

std::string versionLine() { return std::string(" Versão: "_w) + GETFILEVERSIONINFO(); }

}  // namespace korvalin::shell
