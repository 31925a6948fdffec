#pragma once
// Centring a window on the screen. A position asked for before the window is shown is
// only a hint that window managers may overrule with their own placement; asked for
// again once the window is on screen, it is an ordinary move that they carry out.

class wxTopLevelWindow;

namespace korvalin::shell {

void centreOnScreenWhenShown(wxTopLevelWindow* window);

}  // namespace korvalin::shell
