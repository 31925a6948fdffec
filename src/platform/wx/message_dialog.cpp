#include "platform/wx/message_dialog.h"

#include <algorithm>

#include <glib/gi18n.h>
#include <gtk/gtk.h>

#include <wx/button.h>
#include <wx/clipbrd.h>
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

// A button's caption as GTK's message dialog words it ("_Yes" is "_Sim" on a Portuguese
// desktop), with the kit's mark for the underlined letter in place of GTK's.
wxString gtkCaption(const char* words) {
    wxString caption = wxString::FromUTF8(g_dgettext("gtk30", words));
    caption.Replace("&", "&&");
    caption.Replace("__", "\x01");
    caption.Replace("_", "&");
    caption.Replace("\x01", "_");
    return caption;
}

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

// The label wraps its text itself at the width of that many characters, as GTK's own
// box does (no line break goes into the text). The kit sizes a label to its unwrapped
// text, so the label is given the size its wrapped text takes.
void wrapAtLineWidth(wxStaticText* message, const wxString& text) {
    GtkWidget* label = message->GetHandle();
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    PangoLayout* layout = gtk_widget_create_pango_layout(label, text.utf8_str());
    PangoContext* context = pango_layout_get_context(layout);
    PangoFontMetrics* metrics = pango_context_get_metrics(context, pango_context_get_font_description(context), nullptr);
    const int lineWidth = pango_font_metrics_get_approximate_char_width(metrics) * kCharactersPerLine;
    pango_font_metrics_unref(metrics);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_width(layout, lineWidth);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    message->SetMinSize(wxSize(width, height));
}

constexpr int kMargin = 12;

}  // namespace

MessageDialog::MessageDialog(wxWindow* owner, const wxString& text, const wxString& title, long style)
    : wxDialog(owner, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      text_(text) {
    const Kind kind = kindOf(style);
    const bool question = (style & wxYES_NO) == wxYES_NO;

    auto* icon = new wxStaticBitmap(this, wxID_ANY, iconOf(kind));
    auto* message = new wxStaticText(this, wxID_ANY, wxControl::EscapeMnemonics(text));
    wrapAtLineWidth(message, text);

    auto* body = new wxBoxSizer(wxHORIZONTAL);
    body->Add(icon, 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, kMargin);
    body->Add(message, 1, wxALIGN_CENTRE_VERTICAL);

    // Each button ends the box with its own answer.
    auto* buttons = new wxStdDialogButtonSizer();
    auto addButton = [&](wxWindowID id) {
        const char* words = id == wxID_YES ? "_Yes" : id == wxID_NO ? "_No" : "_OK";
        auto* b = new wxButton(this, id, gtkCaption(words));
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

    // Ctrl+C copies the text, wherever the focus is.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (e.GetModifiers() == wxMOD_CONTROL && (e.GetKeyCode() == 'C' || e.GetKeyCode() == WXK_INSERT)) {
            copyText();
            return;
        }
        e.Skip();
    });

    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(GetHandle()), TRUE);
    centreOnOwnerWhenShown(this);
}

void MessageDialog::copyText() const {
    wxClipboard* clipboard = wxTheClipboard;
    if (!clipboard->Open()) return;
    clipboard->UsePrimarySelection(false);
    clipboard->SetData(new wxTextDataObject(text_));
    clipboard->Close();
}

}  // namespace korvalin::platform
