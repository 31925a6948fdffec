#include "shell/wx/busy_window_wx.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include "platform/text.h"
#include "platform/wx/event_wait.h"
#include "platform/wx/fonts.h"
#include "platform/wx/placement.h"
#include "platform/wx/typed_ahead.h"
#include "shell/wx/guard.h"
#include "shell/wx/resources.h"

namespace korvalin::shell {

namespace {

// The line is one line: a carriage return or line feed in the text (a capture holds
// them) is drawn as a blank, as the single-line label draws them, and starts no second
// line.
wxString lineText(std::string_view oem) {
    std::string utf8 = text::cp850ToUtf8(oem);
    for (char& c : utf8)
        if (c == '\r' || c == '\n') c = ' ';
    return wxString::FromUTF8(utf8);
}

const wxFont& lineFont() { return platform::kitFont({"Arial", 15, 550}); }

// The window is built once and kept: every operation shows it again with its own line
// and hides it when it ends. Each showing is one opening; a handle refers to the opening
// it made, not to the window, so a later opening is never the earlier handle's.
class BusyDialog final : public wxDialog {
public:
    explicit BusyDialog(wxWindow* owner)
        : wxDialog(owner, wxID_ANY, kBusyTitle, wxDefaultPosition, wxDefaultSize,
                   wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
        SetClientSize(485, 80);
        SetName("oDlgHabla");
        SetBackgroundColour(*wxWHITE);
        SetIcon(loadIcon(1004));
        line_ = new wxStaticText(this, wxID_ANY, wxString(), wxPoint(45, 20), wxSize(465, 20),
                                 wxST_NO_AUTORESIZE, "oTimHabla");
        line_->SetFont(lineFont());
        // Enter and Esc do nothing here; the operation tests Esc itself if it wants to.
        Bind(wxEVT_CHAR_HOOK, guarded([](wxKeyEvent& e) {
                 int k = e.GetKeyCode();
                 if (k == WXK_ESCAPE || k == WXK_RETURN || k == WXK_NUMPAD_ENTER) return;
                 e.Skip();
             }));
        // The close box ends this opening; the window stays for the next one.
        Bind(wxEVT_CLOSE_WINDOW, guarded([this](wxCloseEvent&) { Hide(); }));
        GtkWindow* gtk = GTK_WINDOW(GetHandle());
        // A group of its own: the toolkit holds back the close box's request (and redirects
        // keys) of every window in the group of an open modal dialog, and the operation
        // runs inside one (the test dialog) and opens boxes of its own.
        GtkWindowGroup* group = gtk_window_group_new();
        gtk_window_group_add_window(group, gtk);
        g_object_unref(group);
        // A window owned by another has no taskbar entry of its own.
        gtk_window_set_skip_taskbar_hint(gtk, TRUE);
        // On screen is when the server maps the window, not when the toolkit asks for it.
        g_signal_connect(GetHandle(), "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                             static_cast<BusyDialog*>(self)->mapped_ = true;
                             return FALSE;
                         }),
                         this);
        g_signal_connect(GetHandle(), "unmap-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                             static_cast<BusyDialog*>(self)->mapped_ = false;
                             return FALSE;
                         }),
                         this);
        // The line keeps its place: no stretching of the only control over the window.
        Bind(wxEVT_SIZE, [](wxSizeEvent&) {});
        platform::centreOnScreenWhenShown(this);
    }

    // A new opening with its line, not shown yet.
    int beginOpening(std::string_view oemText) {
        ++opening_;
        setLine(oemText);
        return opening_;
    }
    bool holdsOpening(int opening) const { return opening == opening_ && IsShown() && !IsBeingDeleted(); }

    void setLine(std::string_view oemText) {
        wxRect before = line_->GetRect();
        line_->SetLabel(lineText(oemText));
        fitLine();
        drawNow(before.Union(line_->GetRect()));
    }

    // The operation sleeps after this without letting messages run, and the kit only
    // paints when they run: so the area is also drawn here at once, on the window itself.
    // The next paint draws the same pixels again.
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

    // Shows the window and returns once the server has put it on screen, drawn (or after
    // a second, should the window manager never map it). Window messages run meanwhile;
    // one of them may end the opening (the close box) or the window.
    void showAndWaitUntilOnScreen(int opening) {
        wxWeakRef<BusyDialog> alive(this);
        if (!IsShown()) mapped_ = false;
        // Shown without taking the activation: the window the operation runs from stays the
        // active one, which owns the operation's boxes.
        ShowWithoutActivating();
        // The map, then the exposure once the frame is on screen too, each wake the wait.
        platform::runMessagesUntil([&] { return !alive || !holdsOpening(opening) || onScreen(); }, 1000);
        if (alive && holdsOpening(opening)) drawNow(wxRect(GetClientSize()));
    }

private:
    // The line takes the size of its text and keeps its place; what passes the window's
    // right edge is cut off there.
    void fitLine() {
        wxSize text = line_->GetTextExtent(line_->GetLabel());
        line_->SetSize(wxSize(text.GetWidth() + 2, text.GetHeight()));
    }

    // Mapped, and viewable as the server sees it: the window manager maps its frame
    // around the window after the window itself.
    bool onScreen() const {
        if (!mapped_) return false;
        GdkWindow* g = gtk_widget_get_window(GetHandle());
        if (!g) return false;
        if (!GDK_IS_X11_WINDOW(g)) return true;
        XWindowAttributes a;
        return XGetWindowAttributes(GDK_WINDOW_XDISPLAY(g), GDK_WINDOW_XID(g), &a) && a.map_state == IsViewable;
    }

    wxStaticText* line_;
    int opening_ = 0;
    bool mapped_ = false;
};

class WxBusyView final : public platform::BusyWindowView {
public:
    WxBusyView(BusyDialog* d, int opening) : dialog_(d), opening_(opening) {}

    void setText(std::string_view oemText) override {
        if (isOpen()) dialog_->setLine(oemText);
    }
    bool isOpen() const override { return dialog_ && dialog_->holdsOpening(opening_); }
    void close() override {
        if (!isOpen()) return;
        // What was typed at the window while the operation blocked goes with it.
        platform::dropTypedAheadKeys();
        dialog_->Hide();
    }

private:
    wxWeakRef<BusyDialog> dialog_;
    int opening_;
};

wxWindow* mainWindow() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

}  // namespace

struct WxBusyWindows::Kept {
    wxWeakRef<BusyDialog> dialog;
};

WxBusyWindows::WxBusyWindows() : kept_(std::make_unique<Kept>()) {}

WxBusyWindows::~WxBusyWindows() = default;

std::unique_ptr<platform::BusyWindowView> WxBusyWindows::open(std::string_view oemText) {
    wxWindow* owner = mainWindow();
    BusyDialog* dialog = kept_->dialog.get();
    if (!dialog || dialog->IsBeingDeleted() || dialog->GetParent() != owner) {
        if (dialog && !dialog->IsBeingDeleted()) dialog->Destroy();
        dialog = new BusyDialog(owner);
        kept_->dialog = dialog;
    }
    // An opening still shown (its operation never closed it) ends with the new one.
    int opening = dialog->beginOpening(oemText);
    wxWeakRef<BusyDialog> alive(dialog);
    platform::DOEVENTS();
    if (alive) dialog->showAndWaitUntilOnScreen(opening);
    return std::make_unique<WxBusyView>(alive.get(), opening);
}

}  // namespace korvalin::shell
