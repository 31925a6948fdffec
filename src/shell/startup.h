#pragma once
// The parts of start-up that do not need the window kit, in the order MAIN runs them.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvalin::shell {

// The commands of other parts that the main window and start-up run. The program's
// entry (src/main.cpp) fills them; an empty one does nothing.
struct Commands {
    std::function<void()> abreDbf;                     // opens the scale table at start
    std::function<void()> iniciaTeste;                 // the test dialog
    std::function<void(std::string_view)> pesqMdv;     // the registry dialog, "C"
    std::function<void()> sobre;                       // the about box
    std::function<void()> buscaBuffer;                 // the capture tool
    std::function<void()> closeAllTables;              // the table engine's close-all, for SAIR
    // True while an operation runs that lets window messages in (the capture tool): the
    // main window then ignores its commands and its close box.
    std::function<bool()> commandsHeld;
};

// MAIN's argument: the first command-line argument that does not begin with "//" (an
// empty one counts); none when there is no such argument.
std::optional<std::string> commandArgument(int argc, const char* const* argv);

// Creates "update" in the current folder and the scratch folder when missing.
void createStartupFolders();
// Deletes the updater's leftovers, ignoring every failure.
void removeUpdaterLeftovers();
// The default table format; the runtime's language and the text rules are fixed.
void setTableAndTextRules();
// The date format after the four-digit-year switch; the epoch and the switches CONFIRM,
// DELETED and AUTOPEN are fixed where their behaviour lives.
void setDateRulesAndSwitches();

}  // namespace korvalin::shell
