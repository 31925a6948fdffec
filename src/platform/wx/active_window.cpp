#include "platform/wx/active_window.h"

#include <wx/app.h>
#include <wx/window.h>

namespace korvalin::platform {

wxWindow* activeWindow() {
    if (wxWindow* w = wxGetActiveWindow()) return wxGetTopLevelParent(w);
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

}  // namespace korvalin::platform
