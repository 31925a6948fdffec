#pragma once
// The owner of a box or dialog opened now: the window the user is working in.

class wxWindow;

namespace korvalin::platform {

// The top-level window holding the active window; the application's top window when
// none of the program's windows is active (a test run, a window manager that took the
// activation away).
wxWindow* activeWindow();

}  // namespace korvalin::platform
