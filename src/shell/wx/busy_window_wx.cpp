#include "shell/wx/busy_window_wx.h"

#include <chrono>
#include <thread>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include "platform/text.h"
#include "platform/wx/fonts.h"
#include "platform/wx/placement.h"
#include "platform/wx/typed_ahead.h"
#include "shell/wx/guard.h"
#include "shell/wx/resources.h"

namespace korvalin::shell {

namespace {

wxString fromOem(std::string_view oem) { return wxString::FromUTF8(text::cp850ToUtf8(oem)); }

const wxFont& lineFont() { return platform::kitFont({"Arial", 15, 550}); }

class BusyDialog final : public wxDialog {
public:
    BusyDialog(wxWindow* owner, std::string_view oemText)
        : wxDialog(owner, wxID_ANY, kBusyTitle, wxDefaultPosition, wxDefaultSize,
                   wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
        SetClientSize(485, 80);
        SetName("oDlgHabla");
        SetBackgroundColour(*wxWHITE);
        SetIcon(loadIcon(1004));
        line_ = new wxStaticText(this, wxID_ANY, fromOem(oemText), wxPoint(45, 20), wxSize(465, 20),
                                 wxST_NO_AUTORESIZE, "oTimHabla");
        line_->SetFont(lineFont());
        fitLine();
        // Enter and Esc do nothing here; the operation tests Esc itself if it wants to.
        Bind(wxEVT_CHAR_HOOK, guarded([](wxKeyEvent& e) {
                 int k = e.GetKeyCode();
                 if (k == WXK_ESCAPE || k == WXK_RETURN || k == WXK_NUMPAD_ENTER) return;
                 e.Skip();
             }));
        Bind(wxEVT_CLOSE_WINDOW, guarded([this](wxCloseEvent&) { Destroy(); }));
        // A group of its own: the toolkit holds back the close box's request (and redirects
        // keys) of every window in the group of an open modal dialog, and the operation
        // runs inside one (the test dialog) and opens boxes of its own.
        GtkWindowGroup* group = gtk_window_group_new();
        gtk_window_group_add_window(group, GTK_WINDOW(GetHandle()));
        g_object_unref(group);
        // The line keeps its place: no stretching of the only control over the window.
        Bind(wxEVT_SIZE, [](wxSizeEvent&) {});
    }

    void setLine(std::string_view oemText) {
        wxRect before = line_->GetRect();
        line_->SetLabel(fromOem(oemText));
        fitLine();
        drawNow(before.Union(line_->GetRect()));
    }

    // The operation sleeps after this without letting messages run, and the kit only
    // paints when they run: so the line is also drawn here at once, on the window itself
    // at the line's place. The next paint draws the same pixels again.
    void drawNow(const wxRect& area) {
        if (!IsShownOnScreen()) return;
        {
            wxClientDC dc(this);
            wxRect grown = area;
            grown.Inflate(1);
            dc.SetClippingRegion(wxRect(GetClientSize()).Intersect(grown));
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            dc.SetFont(line_->GetFont());
            dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
            dc.DrawText(line_->GetLabel(), line_->GetPosition());
        }
        gdk_display_flush(gdk_display_get_default());
        Refresh();
    }

    wxRect lineRect() const { return line_->GetRect(); }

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

    void setText(std::string_view oemText) override {
        if (isOpen()) dialog_->setLine(oemText);
    }
    bool isOpen() const override { return dialog_ && !dialog_->IsBeingDeleted(); }
    void close() override {
        if (!isOpen()) return;
        // What was typed at the window while the operation blocked goes with it.
        platform::dropTypedAheadKeys();
        dialog_->Destroy();
    }

private:
    wxWeakRef<BusyDialog> dialog_;
};

// Mapped as the server sees it: the toolkit takes a window for shown before the window
// manager has put it on screen.
bool onScreen(GdkWindow* g) {
    if (!gdk_window_is_viewable(g)) return false;
    if (!GDK_IS_X11_WINDOW(g)) return true;
    XWindowAttributes a;
    return XGetWindowAttributes(GDK_WINDOW_XDISPLAY(g), GDK_WINDOW_XID(g), &a) && a.map_state == IsViewable;
}

wxWindow* mainWindow() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

}  // namespace

std::unique_ptr<platform::BusyWindowView> WxBusyWindows::open(std::string_view oemText) {
    auto* dialog = new BusyDialog(mainWindow(), oemText);
    wxWeakRef<BusyDialog> alive(dialog);
    platform::DOEVENTS();
    platform::centreOnScreenWhenShown(dialog);
    // Shown without taking the activation: the window the operation runs from stays the
    // active one, which owns the operation's boxes.
    dialog->ShowWithoutActivating();
    // The window manager maps the window a moment later; wait for it (briefly) so that
    // the window is really on screen, drawn, before the operation starts its blocking work.
    auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (alive && std::chrono::steady_clock::now() < limit) {
        GtkWidget* w = dialog->GetHandle();
        GdkWindow* g = w ? gtk_widget_get_window(w) : nullptr;
        if (g && onScreen(g)) break;
        platform::DOEVENTS();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (alive) {
        platform::DOEVENTS();
        if (alive) dialog->drawNow(dialog->lineRect());
    }
    return std::make_unique<WxBusyView>(alive.get());
}

}  // namespace korvalin::shell
