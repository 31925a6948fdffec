#pragma once
// Who the program is: its version text, its file's name and the date stamp of a file.

#include <string>
#include <string_view>

namespace korvalin::shell {

// The fixed version text "1.0004".
std::string GETFILEVERSIONINFO();

// The main window's title, also what the single-copy check looks for.
std::string windowTitle();

// The program file's name without its folder, in the letter case the system reports;
// with full = true its whole path.
std::string NOMEEXECUTAVEL(bool full = false);

// The last change of the first file in the current folder whose name matches cFileName
// (letter case ignored; hidden files, system files and folders are not listed), as
// "dd/mm/yyyy - hh:mm:ss" in local time. Sets four-digit years and the date format first,
// also when no file matches (the epoch 2000 needs nothing: no two-digit year is read).
//
// When nothing matches and the name is the program file's own (the program was started
// from another folder), the running program file itself is read: that is the file both
// callers mean. Any other name that matches nothing gives the empty text.
std::string DATA_HORA_ARQ(std::string_view cFileName);

}  // namespace korvalin::shell
