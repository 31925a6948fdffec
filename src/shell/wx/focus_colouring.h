#pragma once
// The focus-colouring switch of start-up: the edit field that has the keyboard focus shows
// black text on light yellow (RGB 255, 255, 204) and takes its own colours back when it
// loses the focus. The program's application object passes every focus event here.

#include <map>

#include <wx/colour.h>
#include <wx/event.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

namespace korvalin::shell {

class FocusColouring {
public:
    // Acts on focus events of edit fields while the switch is on; ignores everything else.
    void onEvent(wxEvent& e);

private:
    struct Saved {
        wxColour background, foreground;
        wxWeakRef<wxTextCtrl> alive;
    };
    std::map<wxTextCtrl*, Saved> saved_;
};

}  // namespace korvalin::shell
