#include "shell/wx/busy_window_wx.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include "platform/text.h"
#include "shell/wx/guard.h"
#include "shell/wx/placement.h"
#include "shell/wx/resources.h"

namespace korvalin::shell {

namespace {

wxString fromOem(std::string_view oem) { return wxString::FromUTF8(text::cp850ToUtf8(oem)); }

const wxFont& lineFont() {
    // Shared, as the kit's font cache shares a font of the same attributes.
    static wxFont font = [] {
        wxFont f(wxFontInfo(wxSize(0, 15)).FaceName("Arial").Family(wxFONTFAMILY_SWISS));
        f.SetNumericWeight(550);
        return f;
    }();
    return font;
}

class BusyDialog final : public wxDialog {
public:
    BusyDialog(wxWindow* owner, std::string_view oemText)
        : wxDialog(owner, wxID_ANY, kBusyTitle, wxDefaultPosition, wxSize(485, 80),
                   wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
        SetName("oDlgHabla");
        SetBackgroundColour(*wxWHITE);
        SetIcon(loadIcon(1004));
        line_ = new wxStaticText(this, wxID_ANY, fromOem(oemText), wxPoint(45, 20), wxDefaultSize,
                                 wxST_NO_AUTORESIZE, "oTimHabla");
        line_->SetFont(lineFont());
        line_->SetBackgroundColour(*wxWHITE);
        fitLine();
        // Enter and Esc do nothing here; the operation tests Esc itself if it wants to.
        Bind(wxEVT_CHAR_HOOK, guarded([](wxKeyEvent& e) {
                 int k = e.GetKeyCode();
                 if (k == WXK_ESCAPE || k == WXK_RETURN || k == WXK_NUMPAD_ENTER) return;
                 e.Skip();
             }));
        Bind(wxEVT_CLOSE_WINDOW, guarded([this](wxCloseEvent&) { Destroy(); }));
    }

    void setLine(std::string_view oemText) {
        line_->SetLabel(fromOem(oemText));
        fitLine();
        repaintNow();
    }

    void repaintNow() {
        // The operation sleeps after this without letting messages run: draw at once.
        Refresh();
        Update();
        line_->Refresh();
        line_->Update();
    }

private:
    // The line takes the size of its text and keeps its place; what passes the window's
    // right edge is cut off there.
    void fitLine() {
        wxSize text = line_->GetTextExtent(line_->GetLabel());
        line_->SetSize(wxSize(text.GetWidth() + 2, text.GetHeight()));
    }

    wxStaticText* line_;
};

class WxBusyView final : public platform::BusyWindowView {
public:
    explicit WxBusyView(BusyDialog* d) : dialog_(d) {}
    ~WxBusyView() override = default;

    void setText(std::string_view oemText) override {
        if (dialog_) dialog_->setLine(oemText);
    }
    bool isOpen() const override { return dialog_ && !dialog_->IsBeingDeleted(); }
    void close() override {
        if (isOpen()) dialog_->Destroy();
    }

private:
    wxWeakRef<BusyDialog> dialog_;
};

wxWindow* mainWindow() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

}  // namespace

std::unique_ptr<platform::BusyWindowView> WxBusyWindows::open(std::string_view oemText) {
    auto* dialog = new BusyDialog(mainWindow(), oemText);
    platform::DOEVENTS();
    centreOnScreenWhenShown(dialog);
    dialog->Show();
    dialog->repaintNow();
    return std::make_unique<WxBusyView>(dialog);
}

}  // namespace korvalin::shell
