#include "shell/exit.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace korvalin::shell {

void SAIR() { endProgram(0); }

void endProgram(int code) {
    std::fflush(nullptr);
    // The window kit's teardown is skipped on purpose: every table is committed and
    // closed before this point, and tearing down GTK from inside a nested modal loop is
    // where crashes at exit come from.
    _exit(code);
}

}  // namespace korvalin::shell
