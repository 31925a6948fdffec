#include "shell/wx/main_window.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <wx/dcbuffer.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/time.h>

#include "platform/cp1252_literal.h"
#include "platform/text.h"
#include "platform/wx/event_wait.h"
#include "platform/wx/kit_text.h"
#include "shell/exit.h"
#include "shell/identity.h"
#include "shell/wx/guard.h"
#include "shell/wx/resources.h"

namespace korvalin::shell {

using platform::fromAnsi;

using namespace korvalin::literals;

namespace {

void run(const std::function<void()>& f) {
    if (f) f();
}

// Asks the window manager for the size of the frame it will put around the window and
// waits for its answer (at most a second): the kit then gives the window, frame and all,
// the size it was built with, which is the size it has when restored from maximised. A
// window manager that does not offer the request is not asked.
void learnFrameSize(wxTopLevelWindow* window) {
    GtkWidget* widget = window->GetHandle();
    GdkWindow* g = gtk_widget_get_window(widget);
    if (!g || !GDK_IS_X11_WINDOW(g)) return;
    if (!gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(g),
                                             gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS")))
        return;
    bool answered = false;
    // The kit's own handler, connected before, takes the answer first.
    gulong watch = g_signal_connect(
        widget, "property-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventProperty* e, gpointer flag) -> gboolean {
            if (e->atom == gdk_atom_intern_static_string("_NET_FRAME_EXTENTS")) *static_cast<bool*>(flag) = true;
            return FALSE;
        }),
        &answered);
    Display* x = GDK_WINDOW_XDISPLAY(g);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = GDK_WINDOW_XID(g);
    request.xclient.message_type = XInternAtom(x, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureNotifyMask | SubstructureRedirectMask, &request);
    XFlush(x);
    platform::runMessagesUntil([&] { return answered; }, 1000);
    g_signal_handler_disconnect(widget, watch);
}

}  // namespace

// --- PictureButton

PictureButton::PictureButton(wxWindow* parent, const wxPoint& pos, const wxBitmap& picture,
                             const wxString& tooltip, std::function<void()> action)
    : wxWindow(parent, wxID_ANY, pos, wxSize(80, 80), wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      picture_(whiteTransparent(picture)),
      action_(std::move(action)) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetToolTip(tooltip);
    // The toolkit hands the first focusable widget of a window the focus when the window
    // is shown; only a press may give a button the focus, so it is focusable from then on.
    SetCanFocus(false);
    Bind(wxEVT_PAINT, guarded([this](wxPaintEvent&) { paint(); }));
    Bind(wxEVT_ENTER_WINDOW, guarded([this](wxMouseEvent&) {
             hovered_ = true;
             Refresh();
         }));
    Bind(wxEVT_LEAVE_WINDOW, guarded([this](wxMouseEvent&) {
             hovered_ = false;
             Refresh();
         }));
    Bind(wxEVT_SET_FOCUS, guarded([this](wxFocusEvent&) { Refresh(); }));
    Bind(wxEVT_KILL_FOCUS, guarded([this](wxFocusEvent&) { Refresh(); }));
    Bind(wxEVT_LEFT_DOWN, guarded([this](wxMouseEvent&) {
             pressed_ = true;
             SetCanFocus(true);
             SetFocus();
             if (!HasCapture()) CaptureMouse();
             Refresh();
         }));
    Bind(wxEVT_LEFT_DCLICK, guarded([this](wxMouseEvent&) {
             pressed_ = true;
             if (!HasCapture()) CaptureMouse();
             Refresh();
         }));
    Bind(wxEVT_MOUSE_CAPTURE_LOST, guarded([this](wxMouseCaptureLostEvent&) {
             pressed_ = false;
             Refresh();
         }));
    Bind(wxEVT_LEFT_UP, guarded([this](wxMouseEvent& e) {
             if (HasCapture()) ReleaseMouse();
             bool wasPressed = pressed_;
             pressed_ = false;
             hovered_ = wxRect(GetClientSize()).Contains(e.GetPosition());
             Refresh();
             Update();
             if (wasPressed && hovered_) CallAfter(guarded([this] { run(action_); }));
         }));
}

void PictureButton::paint() {
    wxAutoBufferedPaintDC dc(this);
    wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    // Centred; a picture larger than the button shows its middle part.
    int x = (size.GetWidth() - picture_.GetWidth()) / 2;
    int y = (size.GetHeight() - picture_.GetHeight()) / 2;
    if (pressed_) {
        ++x;
        ++y;
    }
    dc.DrawBitmap(picture_, x, y, true);
    // The toolkit's own highlight and shadow are nearly the face colour: a frame drawn in
    // them would not show.
    wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    wxColour light = *wxWHITE;
    wxColour dark = face.ChangeLightness(55);
    bool framed = pressed_ || hovered_ || HasFocus();
    if (!framed) return;
    wxColour topLeft = pressed_ ? dark : light, bottomRight = pressed_ ? light : dark;
    int w = size.GetWidth() - 1, h = size.GetHeight() - 1;
    dc.SetPen(wxPen(topLeft));
    dc.DrawLine(0, 0, w, 0);
    dc.DrawLine(0, 0, 0, h);
    dc.SetPen(wxPen(bottomRight));
    dc.DrawLine(0, h, w + 1, h);
    dc.DrawLine(w, 0, w, h);
}

// --- ToolStrip

ToolStrip::ToolStrip(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxPoint(0, 0), wxSize(-1, 80), wxBORDER_NONE, "oPanel") {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(-1, 80));
    Bind(wxEVT_PAINT, guarded([this](wxPaintEvent&) {
             wxAutoBufferedPaintDC dc(this);
             dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
             dc.Clear();
             int w = GetClientSize().GetWidth();
             dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE).ChangeLightness(55)));
             dc.DrawLine(0, 0, w, 0);
             dc.SetPen(wxPen(*wxWHITE));
             dc.DrawLine(0, 1, w, 1);
         }));
}

ToolPictures loadToolPictures() {
    ToolPictures p;
    p.OBMPLOGO2 = loadBitmap(1013);
    p.OBMPLOGO3 = loadBitmap(1009);
    p.OBMPLOGO4 = loadBitmap(1008);
    p.OBMPLOGO5 = loadBitmap(1010);
    p.OBMPLOGO6 = loadBitmap(1011);
    return p;
}

// --- MainWindow

const std::array<std::string, 4>& MainWindow::menuCaptions() {
    static const std::array<std::string, 4> captions = {
        "&Iniciar Teste", "C&adastrar / Alterar Medrova Eletronica ", "S&obre", "&Sair"};
    return captions;
}

MainWindow::MainWindow(const Commands& commands)
    : wxFrame(nullptr, wxID_ANY, fromAnsi(windowTitle()), wxPoint(0, 0),
              wxSize(wxSystemSettings::GetMetric(wxSYS_SCREEN_X), wxSystemSettings::GetMetric(wxSYS_SCREEN_Y)),
              wxDEFAULT_FRAME_STYLE, "oTelaPrincipal"),
      commands_(commands) {
    SetIcon(loadIcon(1004));
    SetBackgroundColour(*wxWHITE);
    auto* column = new wxBoxSizer(wxVERTICAL);
    SetSizer(column);
    // The system Close command (close box, Alt+F4, the window menu's Close: the window
    // manager's WM_DELETE_WINDOW) is the exit; a forced close from inside the program
    // is the plain close that ends without it.
    Bind(wxEVT_CLOSE_WINDOW, guarded([this](wxCloseEvent& e) {
             if (e.CanVeto()) {
                 if (held()) {
                     e.Veto();
                     return;
                 }
                 SAIR();
             }
             e.Skip();
         }));
    Bind(wxEVT_END_SESSION, guarded([](wxCloseEvent&) { SAIR(); }));
    // The window must exist on the display while it is still hidden, so that a second
    // copy started meanwhile finds it by its title. When that copy shows it, the toolkit
    // would take the window back off the screen (it believes it hidden): take the
    // showing as a request to show it instead. The kit already counts the window as
    // shown by then, so the toolkit is asked directly; the server's request to draw the
    // window came while the toolkit believed it hidden and went unanswered: draw it all.
    gtk_widget_realize(GetHandle());
    learnFrameSize(this);
    g_signal_connect(GetHandle(), "map-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer self) -> gboolean {
                         if (gtk_widget_get_mapped(widget)) return FALSE;
                         auto* window = static_cast<MainWindow*>(self);
                         window->CallAfter([window] {
                             gtk_widget_show(window->GetHandle());
                             window->Refresh();
                         });
                         return TRUE;  // keeps the toolkit from unmapping it again
                     }),
                     this);
}

void MainWindow::addMenuBar() {
    auto* bar = new wxMenuBar();
    for (const std::string& caption : menuCaptions()) bar->Append(new wxMenu(), fromAnsi(caption));
    SetMenuBar(bar);
    // The mnemonics are the bar's only keys: the toolkit's own key for the bar (F10)
    // would otherwise open the first item, which here runs its command.
    g_object_set(gtk_settings_get_default(), "gtk-menu-bar-accel", "", nullptr);
    Bind(wxEVT_MENU_OPEN, guarded([this](wxMenuEvent& e) { onMenuOpen(e); }));
    Bind(wxEVT_MENU_CLOSE, guarded([this](wxMenuEvent& e) {
             lastMenuCloseMs_ = wxGetLocalTimeMillis().GetValue();
             e.Skip();
         }));
}

void MainWindow::onMenuOpen(wxMenuEvent& e) {
    wxMenuBar* bar = GetMenuBar();
    if (!bar) return;
    int index = -1;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        if (bar->GetMenu(i) == e.GetMenu()) index = static_cast<int>(i);
    if (index < 0) return;
    // A bar item without a submenu is a command: close the bar, then run it. Both wait
    // until the toolkit has finished opening the item (closing it from inside that
    // signal crashes the toolkit).
    bool followsAnotherMenu = wxGetLocalTimeMillis().GetValue() - lastMenuCloseMs_ < 150;
    CallAfter(guarded([this, index, followsAnotherMenu] {
        if (wxMenuBar* b = GetMenuBar()) gtk_menu_shell_deactivate(GTK_MENU_SHELL(b->GetHandle()));
        // Moving onto the item while another one was open opens it too; that is no click.
        if (!followsAnotherMenu) runMenu(index);
    }));
}

void MainWindow::runMenu(int index) {
    if (held()) return;
    switch (index) {
        case 0: run(commands_.iniciaTeste); break;
        case 1:
            if (commands_.pesqMdv) commands_.pesqMdv("C");
            break;
        case 2: run(commands_.sobre); break;
        case 3: SAIR();
    }
}

void MainWindow::addToolStrip(const ToolPictures& p) {
    strip_ = new ToolStrip(this);
    GetSizer()->Add(strip_, 0, wxEXPAND);
    int VPOSICAO = 0;
    struct Button {
        const wxBitmap& picture;
        std::string_view tooltip;
        std::function<void()> action;
    };
    const Button buttons[] = {
        {p.OBMPLOGO3, "Iniciar o Teste com a Medrova Eletronica", [this] { run(commands_.iniciaTeste); }},
        {p.OBMPLOGO5, "Cadastrar / Alterar Medrovas Eletrônica"_w,
         [this] {
             if (commands_.pesqMdv) commands_.pesqMdv("C");
         }},
        {p.OBMPLOGO4, "Informações Sobre a Quenmar Informática"_w, [this] { run(commands_.sobre); }},
        {p.OBMPLOGO6, "Buscar o Buffer da Porta COM", [this] { run(commands_.buscaBuffer); }},
        {p.OBMPLOGO2, "Sair do Sistema", [] { SAIR(); }},
    };
    for (const Button& b : buttons) {
        new PictureButton(strip_, wxPoint(VPOSICAO, 2), b.picture, fromAnsi(b.tooltip), [this, action = b.action] {
            if (!held()) action();
        });
        VPOSICAO += 81;
    }
    Layout();
}

}  // namespace korvalin::shell
