#include "platform/wx/wx_services.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "platform/text.h"
#include "platform/wx/active_window.h"
#include "platform/wx/kit_text.h"
#include "platform/wx/message_dialog.h"

namespace korvalin::platform {

namespace {

int show(std::string_view text, std::string_view title, long style) {
    MessageDialog box(activeWindow(), fromAnsi(text), fromAnsi(title), style);
    return box.ShowModal();
}

}  // namespace

void WxMessageBoxes::information(std::string_view text, std::string_view title) {
    show(text, title, wxOK | wxICON_INFORMATION);
}

void WxMessageBoxes::stop(std::string_view text, std::string_view title) {
    show(text, title, wxOK | wxICON_ERROR);
}

bool WxMessageBoxes::question(std::string_view text, std::string_view title) {
    return show(text, title, wxYES_NO | wxICON_QUESTION) == wxID_YES;
}

void WxEventPump::doEvents() {
    if (!wxTheApp) return;
    wxTheApp->ProcessPendingEvents();
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
        while (loop->Pending()) loop->Dispatch();
    } else {
        wxTheApp->Yield(true);
    }
    wxTheApp->ProcessPendingEvents();
}

bool WxKeyState::isDown(int virtualKey) {
    switch (virtualKey) {
        case 27: return wxGetKeyState(WXK_ESCAPE);
        case 13: return wxGetKeyState(WXK_RETURN);
        default:
            if (virtualKey >= 'A' && virtualKey <= 'Z')
                return wxGetKeyState(static_cast<wxKeyCode>(virtualKey));
            return false;
    }
}

}  // namespace korvalin::platform
