#include "shell/wx/placement.h"

#include <gtk/gtk.h>

#include <wx/display.h>
#include <wx/toplevel.h>

#include "shell/wx/guard.h"

namespace korvalin::shell {

void centreOnScreenWhenShown(wxTopLevelWindow* window) {
    window->CentreOnScreen();
    // Right after showing, the kit may not know the window's size yet: centre the size
    // it was built with.
    wxSize size = window->GetSize();
    window->Bind(wxEVT_SHOW, guarded([window, size](wxShowEvent& e) {
                     e.Skip();
                     if (!e.IsShown()) return;
                     window->CallAfter([window, size] {
                         int index = wxDisplay::GetFromWindow(window);
                         wxRect screen = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetGeometry();
                         // Straight to the toolkit: the kit skips a move to the place it
                         // believes the window already has.
                         gtk_window_move(GTK_WINDOW(window->GetHandle()), screen.x + (screen.width - size.x) / 2,
                                         screen.y + (screen.height - size.y) / 2);
                     });
                 }));
}

}  // namespace korvalin::shell
