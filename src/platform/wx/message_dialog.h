#pragma once
// The system's message boxes: an information box (information icon, OK), a stop box (stop
// icon, OK) and a question box (question icon, Yes and No). GTK's own message dialog draws
// no icon and is only as wide as its text, which lets the window manager cut a short
// box's title; this box shows its kind's icon and is wide enough for its title.
//
// Otherwise it is what GTK's message dialog is: its text wrapped by the label itself (the
// text stays the system's, for assistive technology and the clipboard), Ctrl+C copies the
// text, the buttons and the kind told to assistive technology ("Information", "Error",
// "Question") are GTK's own words in the desktop's language, it is centred on its owner
// and asks for no taskbar entry.

#include <wx/dialog.h>

namespace korvalin::platform {

class MessageDialog final : public wxDialog {
public:
    // `style` as the kit's message dialog takes it: wxOK or wxYES_NO, and one of
    // wxICON_INFORMATION, wxICON_ERROR, wxICON_QUESTION. The default answer (OK, Yes)
    // has the focus; Esc and the close box answer OK, or No. ShowModal gives wxID_OK,
    // wxID_YES or wxID_NO.
    MessageDialog(wxWindow* owner, const wxString& text, const wxString& title, long style);

private:
    void copyText() const;

    wxString text_;
};

}  // namespace korvalin::platform
