#include "weighing/wx/close_during_run.h"

#include <wx/button.h>
#include <wx/dialog.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
// Last: it defines macros (min, max, Data) that other headers do not expect.
#include <X11/Xlibint.h>

namespace korvalin::weighing {

struct CloseDuringRun::Watch {
    wxDialog& dialog;
    wxButton& closeButton;
    std::function<bool()> running;
    std::function<void()> asked;
    GdkWindow* filtered = nullptr;
    gulong realizeHandler = 0;
    int inputOpcode = -1;
    bool pressedOnClose = false;

    // Pointer buttons on the dialog's own window, as the kit reads them from the window
    // system and before it routes them (to the box that holds the modal grab).
    static GdkFilterReturn onXEvent(GdkXEvent* native, GdkEvent*, gpointer self) {
        auto* w = static_cast<Watch*>(self);
        auto* x = static_cast<XEvent*>(native);
        bool press = false, release = false;
        int button = 0;
        double rootX = 0, rootY = 0;
        if (x->type == ButtonPress || x->type == ButtonRelease) {
            press = x->type == ButtonPress;
            release = !press;
            button = static_cast<int>(x->xbutton.button);
            rootX = x->xbutton.x_root;
            rootY = x->xbutton.y_root;
        } else if (x->type == GenericEvent && x->xcookie.extension == w->inputOpcode && x->xcookie.data &&
                   (x->xcookie.evtype == XI_ButtonPress || x->xcookie.evtype == XI_ButtonRelease)) {
            auto* device = static_cast<XIDeviceEvent*>(x->xcookie.data);
            press = x->xcookie.evtype == XI_ButtonPress;
            release = !press;
            button = device->detail;
            rootX = device->root_x;
            rootY = device->root_y;
        }
        if (button != 1 || (!press && !release)) return GDK_FILTER_CONTINUE;
        const bool onClose =
            w->closeButton.GetScreenRect().Contains(static_cast<int>(rootX), static_cast<int>(rootY));
        if (press) {
            w->pressedOnClose = onClose;
        } else {
            // A click is a press and a release on the button. When no box holds the grab
            // the kit delivers it too, and the button's own close takes the same way.
            if (w->pressedOnClose && onClose && w->running()) w->asked();
            w->pressedOnClose = false;
        }
        return GDK_FILTER_CONTINUE;
    }

    static void onRealize(GtkWidget* widget, gpointer self) { static_cast<Watch*>(self)->watch(widget); }

    void watch(GtkWidget* widget);
};

namespace {

// The window manager's close request, a client message, as Xlib takes it off the wire:
// the kit turns it into its delete event at once and, while a box of the run holds the
// modal grab, drops that event. One converter per display, for the program's life; it
// reports to the watch of the dialog open now.
struct DeleteRequests {
    Display* display = nullptr;
    Bool (*previous)(Display*, XEvent*, xEvent*) = nullptr;
    Atom protocols = None;
    Atom deleteWindow = None;
    Window dialog = None;
    CloseDuringRun::Watch* watch = nullptr;
};
DeleteRequests requests;

}  // namespace

namespace {

Bool convertClientMessage(Display* display, XEvent* event, xEvent* wire) {
    Bool kept = requests.previous ? requests.previous(display, event, wire) : True;
    if (kept && event->type == ClientMessage && requests.watch && event->xclient.window == requests.dialog &&
        event->xclient.message_type == requests.protocols && event->xclient.format == 32 &&
        static_cast<Atom>(event->xclient.data.l[0]) == requests.deleteWindow && requests.watch->running())
        requests.watch->asked();
    return kept;
}

}  // namespace

void CloseDuringRun::Watch::watch(GtkWidget* widget) {
    if (filtered) return;
    filtered = gtk_widget_get_window(widget);
    if (!filtered) return;
    g_object_ref(filtered);
    gdk_window_add_filter(filtered, onXEvent, this);

    GdkDisplay* display = gdk_window_get_display(filtered);
    if (!GDK_IS_X11_DISPLAY(display)) return;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    int event = 0, error = 0;
    if (!XQueryExtension(x, "XInputExtension", &inputOpcode, &event, &error)) inputOpcode = -1;
    if (requests.display != x) {
        requests.display = x;
        requests.protocols = XInternAtom(x, "WM_PROTOCOLS", False);
        requests.deleteWindow = XInternAtom(x, "WM_DELETE_WINDOW", False);
        requests.previous = XESetWireToEvent(x, ClientMessage, convertClientMessage);
    }
    requests.dialog = gdk_x11_window_get_xid(filtered);
    requests.watch = this;
}

CloseDuringRun::CloseDuringRun(wxDialog& dialog, wxButton& closeButton, std::function<bool()> running,
                               std::function<void()> asked)
    : watch_(new Watch{dialog, closeButton, std::move(running), std::move(asked)}) {
    GtkWidget* widget = dialog.GetHandle();
    if (gtk_widget_get_realized(widget)) {
        watch_->watch(widget);
    } else {
        watch_->realizeHandler = g_signal_connect_after(widget, "realize", G_CALLBACK(Watch::onRealize), watch_);
    }
}

CloseDuringRun::~CloseDuringRun() {
    if (requests.watch == watch_) {
        requests.watch = nullptr;
        requests.dialog = None;
    }
    if (watch_->realizeHandler && watch_->dialog.GetHandle())
        g_signal_handler_disconnect(watch_->dialog.GetHandle(), watch_->realizeHandler);
    if (watch_->filtered) {
        gdk_window_remove_filter(watch_->filtered, Watch::onXEvent, watch_);
        g_object_unref(watch_->filtered);
    }
    delete watch_;
}

}  // namespace korvalin::weighing
