#pragma once
// Centring a window on the screen or on its owner. A position asked for before the window is shown is
// only a hint that window managers may overrule with their own placement; asked for
// again once the window is on screen, it is an ordinary move that they carry out.

class wxTopLevelWindow;

namespace korvalin::platform {

// Centres the window's frame (title bar and borders included) on the screen when it is
// shown, and again when the frame's size changes: the window manager tells the size of
// its borders only once the first window of the program is on screen.
void centreOnScreenWhenShown(wxTopLevelWindow* window);

// The same over the window's owner, as GTK centres a dialog over the window it belongs
// to, kept on the owner's screen; on the screen when the owner is not shown.
void centreOnOwnerWhenShown(wxTopLevelWindow* window);

}  // namespace korvalin::platform
