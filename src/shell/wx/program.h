#pragma once
// The program: starts the window kit, installs the real services and runs MAIN.

#include <optional>
#include <string>

#include "shell/startup.h"

namespace korvalin::shell {

// The process entry's work: the argument rule, the window kit, MAIN, exit code 0 when
// MAIN returns (an internal failure ends with 1 before that).
int runProgram(int argc, char** argv, const Commands& commands);

// Start-up and the message loop, in the system's order; returns when the loop ends.
void MAIN(const std::optional<std::string>& xArg, const Commands& commands);

}  // namespace korvalin::shell
