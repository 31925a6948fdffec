#include "platform/wx/placement.h"

#include <gtk/gtk.h>

#include <wx/display.h>
#include <wx/toplevel.h>

namespace korvalin::platform {

namespace {

void centreFrame(wxTopLevelWindow* window) {
    if (!window->IsShown()) return;
    int index = wxDisplay::GetFromWindow(window);
    wxRect screen = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetGeometry();
    wxSize frame = window->GetSize();
    // Straight to the toolkit: the kit skips a move to the place it believes the window
    // already has.
    gtk_window_move(GTK_WINDOW(window->GetHandle()), screen.x + (screen.width - frame.x) / 2,
                    screen.y + (screen.height - frame.y) / 2);
}

}  // namespace

void centreOnScreenWhenShown(wxTopLevelWindow* window) {
    window->CentreOnScreen();
    window->Bind(wxEVT_SHOW, [window](wxShowEvent& e) {
        e.Skip();
        if (e.IsShown()) window->CallAfter([window] { centreFrame(window); });
    });
    window->Bind(wxEVT_SIZE, [window](wxSizeEvent& e) {
        e.Skip();
        window->CallAfter([window] { centreFrame(window); });
    });
}

}  // namespace korvalin::platform
