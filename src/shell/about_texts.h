#pragma once
// The texts of the about box (Windows-1252): the maker's lines, which are fixed texts of
// the program, and the lines built from the identity functions and the versions that the
// program was really built with.

#include <string>

namespace korvalin::shell {

struct MakerIdentity {
    std::string companyLine;     // firm name, a dash, the slogan
    std::string addressLine;     // street, " - Cep:", postcode
    std::string townLine;        // town, a dash, state
    std::string phoneLine;       // "Fone:" and the numbers separated by " / "
    std::string webLine;         // "Web Site: " and the address shown
    std::string webAddress;      // what the link opens
    std::string emailLine;       // "E-mail-Msn:" and the support address
    std::string programmerLine;  // "Programador Responsavel.: " and the name
};
const MakerIdentity& maker();

// The compiler and C++ runtime the program was built with, and the C library it runs on.
std::string runtimeVersionText();

// "Versão Compilador.: " + runtime + " + " + kit.
std::string compilerLine(const std::string& kitVersion);
// "Data da Ultima Atualização.: " + DATA_HORA_ARQ(NOMEEXECUTAVEL()).
std::string updateLine();
// " Versão: " + GETFILEVERSIONINFO().
std::string versionLine();

}  // namespace korvalin::shell
