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
    // Each part adds its own line here:
    //   commands.abreDbf = ...;        the scale table, opened at start
    //   commands.iniciaTeste = ...;    the test dialog
    //   commands.pesqMdv = ...;        the registry dialog
    commands.sobre = korvalin::shell::SOBRE;
    //   commands.buscaBuffer = ...;    the capture tool
    //   commands.closeAllTables = ...; the table engine's close-all, for the exit
    //   commands.commandsHeld = ...;   true while the main window must ignore its commands
    commands.abreDbf = korvalin::registry::ABRE_DBF;
    commands.iniciaTeste = [] { korvalin::weighing::INICIA_TESTE(); };
    commands.closeAllTables = korvalin::platform::table::closeAll;
    commands.buscaBuffer = korvalin::weighing::BUSCA_BUFFER;
    commands.commandsHeld = korvalin::weighing::captureRunning;
    commands.pesqMdv = korvalin::registry::PESQ_MDV;
    korvalin::registry::aboutBox() = korvalin::shell::SOBRE;  // F1 in the registry grid
    return korvalin::shell::runProgram(argc, argv, commands);
}
