#pragma once
// The ways the program ends.

namespace korvalin::shell {

// The one orderly exit: empties the scratch folder, closes all tables, ends the message
// loop and the process with exit code 0. Never returns to its caller.
[[noreturn]] void SAIR();

// Ends the process at once with the code, without the scratch clean-up (the start-up's
// own ends, such as a missing scale table).
[[noreturn]] void endProgram(int code);

}  // namespace korvalin::shell
