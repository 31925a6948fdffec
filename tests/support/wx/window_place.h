#pragma once
// Where the window manager has put a shown window, read from the X server as another
// program would see it.

#include <wx/gdicmn.h>

class wxTopLevelWindow;

namespace korvalin::testing {

struct WindowPlace {
    wxSize client;  // the window's own area, without title bar and borders
    wxRect frame;   // the window with the frame the window manager puts around it
};

// Waits (running messages) until the window is on screen and has stayed in one place for
// a moment, then reads its place.
WindowPlace settledPlace(wxTopLevelWindow* window);

// The frame's centre is the screen's centre (to the pixel that halving rounds off).
bool centredOnScreen(const wxRect& frame);

}  // namespace korvalin::testing
