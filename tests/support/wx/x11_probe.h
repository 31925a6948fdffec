#pragma once
// Looks at other programs' windows on the test display, as a desktop user would see them.

#include <string>
#include <vector>

namespace korvalin::testing {

// Top-level windows whose title is exactly `title` (managed ones and unmapped children of
// the root).
std::vector<long> windowsTitled(const std::string& title);
// The atom names in the window's _NET_WM_STATE.
std::vector<std::string> windowStates(long window);
// Whether the window is mapped (viewable).
bool isViewable(long window);
// Asks the window manager to close the window, as its close box does.
void requestClose(long window);
// The managed windows from the bottom of the stack to its top (_NET_CLIENT_LIST_STACKING).
std::vector<long> stackingOrder();
// The window that `window` is transient for (its owner); 0 when none.
long transientFor(long window);
// Asks the window manager to take the window out of its maximised state, as the title
// bar's restore box does.
void requestUnmaximise(long window);
// The window the window manager reports active (_NET_ACTIVE_WINDOW); 0 when none.
long activeWindow();

// A window with the frame the window manager draws around it (its client area widened
// by _NET_FRAME_EXTENTS), on the screen.
struct FrameArea {
    int x = 0, y = 0, width = 0, height = 0;
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
};
// False when the window cannot be read.
bool frameArea(long window, FrameArea& out);

}  // namespace korvalin::testing
