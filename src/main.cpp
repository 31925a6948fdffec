// The program's entry: it wires the commands of every part into the shell.
#include "platform/table/table.h"
#include "registry/scale_table.h"
#include "registry/wx/registry_dialog.h"
#include "shell/wx/about_box.h"
#include "shell/wx/program.h"
#include "weighing/capture_tool.h"
#include "weighing/wx/test_dialog.h"

int main(int argc, char** argv) {
    korvalin::shell::Commands commands;
    commands.abreDbf = korvalin::registry::ABRE_DBF;
    commands.iniciaTeste = [] { korvalin::weighing::INICIA_TESTE(); };
    commands.pesqMdv = korvalin::registry::PESQ_MDV;
    commands.sobre = korvalin::shell::SOBRE;
    commands.buscaBuffer = korvalin::weighing::BUSCA_BUFFER;
    commands.closeAllTables = korvalin::platform::table::closeAll;
    commands.commandsHeld = korvalin::weighing::captureRunning;
    korvalin::registry::aboutBox() = korvalin::shell::SOBRE;  // F1 in the registry grid
    return korvalin::shell::runProgram(argc, argv, commands);
}
