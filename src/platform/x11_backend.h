#pragma once
// The window kit draws through X11, also on a Wayland desktop (there through XWayland).
//
// What ends the capture tool (the key state of Esc), the single-copy check and the window
// helpers are X11 queries: a Wayland client can make none of them, so on GTK's Wayland
// backend the capture could never be ended. GTK picks its backend from GDK_BACKEND, read
// when the kit starts.

#include <string>

namespace korvalin::platform {

// Sets GDK_BACKEND=x11 for the window kit, unless the user set GDK_BACKEND (not empty)
// already: that choice is theirs. Call before the kit starts.
void preferX11Backend();

// Whether an X display is named for the program (DISPLAY set and not empty). Without one
// the program cannot run: it says so rather than running with features that cannot work.
bool xDisplayNamed();

// The description, Windows-1252, of a window kit that could not start: it names what was
// tried and failed, as GDK_BACKEND chose it (after preferX11Backend): the X server of
// DISPLAY, the Wayland compositor of WAYLAND_DISPLAY, or another backend by its name.
std::string windowSystemFailure();

}  // namespace korvalin::platform
