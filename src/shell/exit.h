#pragma once
// The ways the program ends.

#include <functional>

namespace korvalin::shell {

// What the exit needs from parts that are built elsewhere; the program fills them at
// start. Empty ones are skipped.
struct ExitHooks {
    std::function<void()> closeAllTables;  // the table engine's close-all
    // Every serial port still open (an exit in the middle of an attempt or a capture),
    // released for the next program that opens it.
    std::function<void()> closeAllPorts;
    std::function<void()> postQuit;        // ends the window kit's message loop
};
ExitHooks& exitHooks();

// The one orderly exit: empties the scratch folder, closes all tables and ports, posts
// the quit message and ends the process with exit code 0. Never returns to its caller: whatever
// called it (a menu action, a dialog's nested loop, the start-up) stops there.
[[noreturn]] void SAIR();

// Ends the process at once with the code, without the scratch clean-up (the start-up's
// own ends, such as a missing scale table, and the end of the message loop).
[[noreturn]] void endProgram(int code);

}  // namespace korvalin::shell
