#include "platform/wx/message_dialog.h"

#include <algorithm>

#include <glib/gi18n.h>
#include <gtk/gtk.h>

#include <wx/button.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "platform/internal_error.h"
#include "platform/wx/pictures.h"
#include "platform/wx/placement.h"

namespace korvalin::platform {

namespace {

struct Kind {
    const char* picture;
    const char* accessibleName;  // GTK's own words, translated from GTK's own catalogue
};

Kind kindOf(long style) {
    if (style & wxICON_ERROR) return {"stop", "Error"};
    if (style & wxICON_QUESTION) return {"question", "Question"};
    return {"information", "Information"};
}

wxBitmap iconOf(const Kind& kind) {
    const wxImage& img = picture(kind.picture);
    if (!img.IsOk()) throw InternalError("Recurso " + std::string(kind.picture) + " n\xE3o encontrado: " + picturePath(kind.picture));
    return wxBitmap(img);
}

// Room beside the title for the window manager's own parts of the title bar: the window
// menu's icon and the close, maximise and minimise boxes.
constexpr int kTitleBarParts = 140;

// GTK's message dialog lets its text run to about 60 characters a line.
constexpr int kCharactersPerLine = 60;

constexpr int kMargin = 12;

}  // namespace

MessageDialog::MessageDialog(wxWindow* owner, const wxString& text, const wxString& title, long style)
    : wxDialog(owner, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    const Kind kind = kindOf(style);
    const bool question = (style & wxYES_NO) == wxYES_NO;

    auto* icon = new wxStaticBitmap(this, wxID_ANY, iconOf(kind));
    auto* message = new wxStaticText(this, wxID_ANY, wxControl::EscapeMnemonics(text));
    message->Wrap(kCharactersPerLine * message->GetCharWidth());

    auto* body = new wxBoxSizer(wxHORIZONTAL);
    body->Add(icon, 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, kMargin);
    body->Add(message, 1, wxALIGN_CENTRE_VERTICAL);

    // Each button ends the box with its own answer.
    auto* buttons = new wxStdDialogButtonSizer();
    auto addButton = [&](wxWindowID id) {
        auto* b = new wxButton(this, id);
        b->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { EndModal(e.GetId()); });
        buttons->AddButton(b);
        return b;
    };
    wxButton* answer = addButton(question ? wxID_YES : wxID_OK);
    if (question) addButton(wxID_NO);
    buttons->Realize();
    SetEscapeId(question ? wxID_NO : wxID_OK);
    answer->SetDefault();
    answer->SetFocus();

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(body, 1, wxEXPAND | wxALL, kMargin);
    all->Add(buttons, 0, wxALIGN_CENTRE_HORIZONTAL | wxLEFT | wxRIGHT | wxBOTTOM, kMargin);

    // As wide as the whole title needs in the title bar (its font is bold there).
    wxFont titleFont = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Bold();
    int titleWidth = 0;
    GetTextExtent(title, &titleWidth, nullptr, nullptr, nullptr, &titleFont);
    titleWidth += kTitleBarParts;
    all->SetMinSize(wxSize(titleWidth, -1));
    SetSizerAndFit(all);

    // What GTK's message dialog tells assistive technology, so that a screen reader still
    // names the box by its kind.
    AtkObject* accessible = gtk_widget_get_accessible(GetHandle());
    atk_object_set_role(accessible, ATK_ROLE_ALERT);
    atk_object_set_name(accessible, g_dgettext("gtk30", kind.accessibleName));

    centreOnScreenWhenShown(this);
}

}  // namespace korvalin::platform
