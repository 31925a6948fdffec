#pragma once
// Top-level windows of any program on the X display, by the handles (X window ids) that
// the window manager knows them by. These are what keep the program to one running copy.

#include <string_view>

namespace korvalin::shell {

// The id of a top-level window whose title equals cTitle ignoring letter case; 0 when
// there is none. Managed windows come from the window manager's client list; windows
// that are not mapped yet (a copy still starting up) are found among the root's children.
long QM_FINDWINDOW(std::string_view cTitle);

// Shows the window; nCmd 3 shows it maximised (also when it was minimised or not yet
// shown). Other show commands only map the window. True when the request was sent.
bool QM_SHOWWINDOW(long nHwnd, int nCmd);

// Asks the window manager to make the window the active one and raises it.
bool QM_SWITCHTOTHISWINDOW(long nHwnd, bool ignored = false);

// Brings the running copy's main window to the front, maximised.
void FOCALIZA_APP();

// The window of the terminal the program runs in (what an opened console would be): the
// id that the terminal announces in WINDOWID when standard input or output is a terminal,
// else 0. A program started from the desktop has none, and no terminal is started for it.
long consoleWindow();
// Minimises (iconifies) a window; true when the request was sent.
bool minimiseWindow(long nHwnd);
// The active window as the window manager reports it; 0 when none.
long foregroundWindow();
// Brings a window to the foreground.
bool bringToForeground(long nHwnd);

}  // namespace korvalin::shell
