#pragma once
// Where wx on GTK 3 does not give a window what the program asks of it, these calls reach
// GTK itself. Each answers one GTK behaviour, named beside it.

class wxKeyEvent;
class wxWindow;

namespace korvalin::platform::gtk {

// GTK 3 scrolled windows draw overlay scroll indicators that show only while the pointer
// moves over them: this keeps the window's scroll bars on screen.
void keepScrollBarsShown(wxWindow& scrolled);

// The desktop theme's CSS gives push buttons wide inner margins, which leave no room for
// a picture and a caption side by side in a narrow button: this cuts the left and right
// margins to 3 pixels.
void narrowButtonMargins(wxWindow& button);

// wx reports both Ctrl keys as WXK_CONTROL and both Alt keys as WXK_ALT: GTK's key value
// tells the right-hand ones apart (AltGr arrives as ISO_Level3_Shift).
bool isRightControl(const wxKeyEvent& e);
bool isRightAlt(const wxKeyEvent& e);

}  // namespace korvalin::platform::gtk
