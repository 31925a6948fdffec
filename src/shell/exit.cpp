#include "shell/exit.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "shell/scratch.h"

namespace korvalin::shell {

ExitHooks& exitHooks() {
    static ExitHooks hooks;
    return hooks;
}

void SAIR() {
    LIMPATEMP();
    if (exitHooks().closeAllTables) exitHooks().closeAllTables();
    if (exitHooks().closeAllPorts) exitHooks().closeAllPorts();
    if (exitHooks().postQuit) exitHooks().postQuit();
    endProgram(0);
}

void endProgram(int code) {
    std::fflush(nullptr);
    // The window kit's teardown is skipped on purpose: every table is committed and
    // closed before this point, and tearing down GTK from inside a nested modal loop is
    // where crashes at exit come from. Ending here also unwinds every caller at once.
    _exit(code);
}

}  // namespace korvalin::shell
