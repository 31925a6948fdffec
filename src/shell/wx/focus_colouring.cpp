#include "shell/wx/focus_colouring.h"

#include "shell/settings.h"

namespace korvalin::shell {

void FocusColouring::onEvent(wxEvent& e) {
    bool gained = e.GetEventType() == wxEVT_SET_FOCUS;
    if (!gained && e.GetEventType() != wxEVT_KILL_FOCUS) return;
    auto* edit = dynamic_cast<wxTextCtrl*>(e.GetEventObject());
    if (!edit) return;
    if (gained) {
        if (!settings().focusColouring) return;
        if (!saved_.count(edit)) saved_[edit] = {edit->GetBackgroundColour(), edit->GetForegroundColour(), edit};
        edit->SetBackgroundColour(wxColour(255, 255, 204));
        edit->SetForegroundColour(*wxBLACK);
        edit->Refresh();
        return;
    }
    auto it = saved_.find(edit);
    if (it == saved_.end()) return;
    if (it->second.alive) {
        edit->SetBackgroundColour(it->second.background);
        edit->SetForegroundColour(it->second.foreground);
        edit->Refresh();
    }
    saved_.erase(it);
}

}  // namespace korvalin::shell
