#include "platform/wx/placement.h"

#include <algorithm>

#include <gtk/gtk.h>

#include <wx/display.h>
#include <wx/toplevel.h>

namespace korvalin::platform {

namespace {

wxRect screenOf(wxWindow* window) {
    int index = wxDisplay::GetFromWindow(window);
    return wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetGeometry();
}

// The frame's place centred on `over`, kept inside `screen`.
void moveFrame(wxTopLevelWindow* window, const wxRect& over, const wxRect& screen) {
    wxSize frame = window->GetSize();
    int x = over.x + (over.width - frame.x) / 2;
    int y = over.y + (over.height - frame.y) / 2;
    x = std::max(screen.x, std::min(x, screen.GetRight() + 1 - frame.x));
    y = std::max(screen.y, std::min(y, screen.GetBottom() + 1 - frame.y));
    // Straight to the toolkit: the kit skips a move to the place it believes the window
    // already has.
    gtk_window_move(GTK_WINDOW(window->GetHandle()), x, y);
}

void centreFrame(wxTopLevelWindow* window) {
    if (!window->IsShown()) return;
    wxRect screen = screenOf(window);
    moveFrame(window, screen, screen);
}

void centreFrameOnOwner(wxTopLevelWindow* window) {
    if (!window->IsShown()) return;
    wxWindow* owner = window->GetParent() ? wxGetTopLevelParent(window->GetParent()) : nullptr;
    if (!owner || !owner->IsShownOnScreen()) {
        centreFrame(window);
        return;
    }
    // The owner's frame, title bar and borders included, as the window manager placed it.
    moveFrame(window, owner->GetRect(), screenOf(owner));
}

void whenShownAndResized(wxTopLevelWindow* window, void (*place)(wxTopLevelWindow*)) {
    window->Bind(wxEVT_SHOW, [window, place](wxShowEvent& e) {
        e.Skip();
        if (e.IsShown()) window->CallAfter([window, place] { place(window); });
    });
    window->Bind(wxEVT_SIZE, [window, place](wxSizeEvent& e) {
        e.Skip();
        window->CallAfter([window, place] { place(window); });
    });
}

}  // namespace

void centreOnScreenWhenShown(wxTopLevelWindow* window) {
    window->CentreOnScreen();
    whenShownAndResized(window, centreFrame);
}

void centreOnOwnerWhenShown(wxTopLevelWindow* window) {
    window->CentreOnParent();
    whenShownAndResized(window, centreFrameOnOwner);
}

}  // namespace korvalin::platform
