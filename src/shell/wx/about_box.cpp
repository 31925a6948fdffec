#include "shell/wx/about_box.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/hyperlink.h>
#include <wx/settings.h>
#include <wx/image.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "platform/cp1252_literal.h"
#include "platform/text.h"
#include "platform/wx/active_window.h"
#include "platform/wx/fonts.h"
#include "platform/wx/kit_text.h"
#include "platform/wx/placement.h"
#include "shell/about_texts.h"
#include "shell/wx/guard.h"
#include "shell/wx/resources.h"

namespace korvalin::shell {

using platform::fromAnsi;

using namespace korvalin::literals;

namespace {

const wxFont& dialogFont() { return platform::kitFont({"Arial", 13}); }

// No control of the box is reached with Tab.
class CloseButton final : public wxButton {
public:
    using wxButton::wxButton;
    bool AcceptsFocusFromKeyboard() const override { return false; }
};

// The link takes the focus only when it is clicked: until then neither the kit's nor
// GTK's own focus handling (the first control at opening, Tab, the arrow keys) hands it
// the focus.
class WebLink final : public wxGenericHyperlinkCtrl {
public:
    WebLink(wxWindow* parent, const wxString& label, const wxString& url, const wxPoint& at, const wxSize& size)
        : wxGenericHyperlinkCtrl(parent, wxID_ANY, label, url, at, size, wxHL_ALIGN_LEFT | wxNO_BORDER) {
        SetCanFocus(false);
    }
    bool AcceptsFocus() const override { return clicked_; }
    bool AcceptsFocusFromKeyboard() const override { return false; }

    void takeTheFocusOnClick() {
        clicked_ = true;
        SetCanFocus(true);
        SetFocus();
    }

private:
    bool clicked_ = false;
};

}  // namespace

std::function<void(const std::string&)>& aboutLinkOpener() {
    static std::function<void(const std::string&)> opener = [](const std::string& url) {
        wxLaunchDefaultBrowser(wxString::FromUTF8(url));
    };
    return opener;
}

std::string kitVersionText() {
    wxVersionInfo v = wxGetLibraryVersionInfo();
    return std::string(v.GetName().utf8_str()) + " " + std::to_string(v.GetMajor()) + "." +
           std::to_string(v.GetMinor()) + "." + std::to_string(v.GetMicro());
}

wxDialog* buildAboutBox(wxWindow* owner) {
    auto* box = new wxDialog(owner, wxID_ANY, fromAnsi("Informações da Quenmar Informática Ltda"_w),
                             wxPoint(110, 100), wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    box->SetClientSize(600, 350);
    box->SetIcon(loadIcon(1004));
    box->SetFont(dialogFont());
    box->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));

    // 1. The logo, stretched with white transparent.
    wxImage logo = loadBitmap(1003).ConvertToImage().Scale(173, 182, wxIMAGE_QUALITY_NORMAL);
    new wxStaticBitmap(box, wxID_ANY, whiteTransparent(wxBitmap(logo)), wxPoint(415, 15), wxSize(173, 182),
                       0, "oOwnerbutton1");

    const MakerIdentity& m = maker();
    auto label = [&](const std::string& text, int top) {
        auto* l = new wxStaticText(box, wxID_ANY, fromAnsi(text), wxPoint(20, top));
        l->SetFont(dialogFont());
        return l;
    };
    label(m.companyLine, 10);
    label(m.addressLine, 40);
    label(m.townLine, 70);
    label(m.phoneLine, 100);

    auto* link = new WebLink(box, fromAnsi(m.webLine), wxString::FromUTF8(m.webAddress), wxPoint(20, 130),
                             wxSize(230, 22));
    link->SetFont(platform::kitFont({"Arial", 13, 0, true}));
    link->SetNormalColour(wxColour(0, 0, 255));
    link->SetHoverColour(wxColour(255, 0, 0));
    link->SetVisitedColour(wxColour(5, 34, 143));
    link->SetName("oLink");
    link->Bind(wxEVT_HYPERLINK, guarded([link](wxHyperlinkEvent&) {
                   aboutLinkOpener()(std::string(link->GetURL().utf8_str()));
                   link->SetVisited(true);
                   link->takeTheFocusOnClick();
                   link->Refresh();
               }));

    label(m.emailLine, 160);
    label(m.programmerLine, 185);
    // The lines built from the versions and the identity functions, once, here.
    label(compilerLine(kitVersionText()), 210);
    label(updateLine(), 240);
    label(versionLine(), 270);

    auto* close = new CloseButton(box, wxID_OK, "&Fechar", wxPoint(480, 270), wxSize(100, 38));
    close->SetFont(dialogFont());
    close->SetBitmap(loadBitmap(1005), wxLEFT);
    close->SetToolTip("Clique aqui para Fechar");
    close->SetDefault();
    close->Bind(wxEVT_BUTTON, guarded([box](wxCommandEvent&) { box->EndModal(wxID_OK); }));

    // Esc and Enter close the box from wherever the focus is. The toolkit hands keys only
    // to a window that holds the focus: with no tab stops nothing would take it, so the
    // close button holds it whenever the box is active, and Tab and the arrow keys, having
    // no stop to go to, leave it there. Space presses the close button when it has the
    // focus, and does nothing on a link that has been clicked: a key never opens the link.
    box->Bind(wxEVT_CHAR_HOOK, guarded([box, link](wxKeyEvent& e) {
                  int k = e.GetKeyCode();
                  if (k == WXK_ESCAPE || k == WXK_RETURN || k == WXK_NUMPAD_ENTER) {
                      if (box->IsModal()) box->EndModal(k == WXK_ESCAPE ? wxID_CANCEL : wxID_OK);
                      return;
                  }
                  switch (k) {
                      case WXK_TAB: case WXK_LEFT: case WXK_RIGHT: case WXK_UP: case WXK_DOWN:
                      case WXK_NUMPAD_LEFT: case WXK_NUMPAD_RIGHT: case WXK_NUMPAD_UP: case WXK_NUMPAD_DOWN:
                          return;
                      case WXK_SPACE: case WXK_NUMPAD_SPACE:
                          if (wxWindow::FindFocus() == link) return;
                          break;
                  }
                  e.Skip();
              }));
    box->Bind(wxEVT_ACTIVATE, guarded([box, close](wxActivateEvent& e) {
                  wxWindow* focus = wxWindow::FindFocus();
                  if (e.GetActive() && (!focus || wxGetTopLevelParent(focus) != box)) close->SetFocus();
                  e.Skip();
              }));
    platform::centreOnScreenWhenShown(box);
    return box;
}

void SOBRE() {
    wxDialog* box = buildAboutBox(platform::activeWindow());
    box->ShowModal();
    box->Destroy();
}

}  // namespace korvalin::shell
