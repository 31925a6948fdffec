#include "support/wx/window_place.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include <wx/display.h>
#include <wx/toplevel.h>

#include "support/wx/gui_driver.h"

namespace korvalin::testing {

namespace {

bool readPlace(wxTopLevelWindow* window, WindowPlace& out) {
    GtkWidget* widget = window->GetHandle();
    GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!gdk || !gdk_window_is_viewable(gdk)) return false;
    gdk_display_sync(gdk_display_get_default());
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    Window own = GDK_WINDOW_XID(gdk), root = DefaultRootWindow(d);
    XWindowAttributes attrs;
    bool ok = XGetWindowAttributes(d, own, &attrs);
    // The frame is the root's child that holds the window.
    Window frame = own;
    for (Window at = own;;) {
        Window r, parent, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, at, &r, &parent, &children, &n)) {
            ok = false;
            break;
        }
        if (children) XFree(children);
        if (parent == root) {
            frame = at;
            break;
        }
        at = parent;
    }
    XWindowAttributes frameAttrs;
    ok = ok && XGetWindowAttributes(d, frame, &frameAttrs);
    if (ok) {
        out.client = wxSize(attrs.width, attrs.height);
        out.frame = wxRect(frameAttrs.x, frameAttrs.y, frameAttrs.width + 2 * frameAttrs.border_width,
                           frameAttrs.height + 2 * frameAttrs.border_width);
    }
    XCloseDisplay(d);
    return ok;
}

}  // namespace

WindowPlace settledPlace(wxTopLevelWindow* window) {
    WindowPlace last, now;
    pumpUntil([&] { return readPlace(window, last); });
    int stable = 0;
    pumpUntil([&] {
        pumpFor(std::chrono::milliseconds(50));
        if (!readPlace(window, now)) return false;
        stable = (now.client == last.client && now.frame == last.frame) ? stable + 1 : 0;
        last = now;
        return stable >= 4;
    });
    return last;
}

bool centredOnScreen(const wxRect& frame) {
    wxRect screen = wxDisplay(0u).GetGeometry();
    return std::abs(frame.x - (screen.width - frame.width) / 2) <= 1 &&
           std::abs(frame.y - (screen.height - frame.height) / 2) <= 1;
}

}  // namespace korvalin::testing
