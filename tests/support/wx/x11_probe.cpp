#include "support/wx/x11_probe.h"

#include <array>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace korvalin::testing {

namespace {

struct Conn {
    Display* d = XOpenDisplay(nullptr);
    ~Conn() {
        if (d) XCloseDisplay(d);
    }
};

std::string nameOf(Display* d, Window w) {
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::string s;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &n, &after, &data) == Success &&
        data) {
        s.assign(reinterpret_cast<char*>(data), n);
        XFree(data);
    }
    if (s.empty()) {
        char* name = nullptr;
        if (XFetchName(d, w, &name) && name) {
            s = name;
            XFree(name);
        }
    }
    return s;
}

}  // namespace

std::vector<long> windowsTitled(const std::string& title) {
    Conn c;
    std::vector<long> out;
    if (!c.d) return out;
    std::vector<Window> all;
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(c.d, DefaultRootWindow(c.d), XInternAtom(c.d, "_NET_CLIENT_LIST", False), 0, 4096,
                           False, XA_WINDOW, &type, &format, &n, &after, &data) == Success &&
        data) {
        auto* ids = reinterpret_cast<unsigned long*>(data);
        all.assign(ids, ids + n);
        XFree(data);
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(c.d, DefaultRootWindow(c.d), &root, &parent, &children, &count) && children) {
        all.insert(all.end(), children, children + count);
        XFree(children);
    }
    for (Window w : all) {
        if (nameOf(c.d, w) != title) continue;
        bool seen = false;
        for (long o : out) seen = seen || o == static_cast<long>(w);
        if (!seen) out.push_back(static_cast<long>(w));
    }
    return out;
}

std::vector<std::string> windowStates(long window) {
    Conn c;
    std::vector<std::string> out;
    if (!c.d) return out;
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(c.d, static_cast<Window>(window), XInternAtom(c.d, "_NET_WM_STATE", False), 0, 64,
                           False, XA_ATOM, &type, &format, &n, &after, &data) == Success &&
        data) {
        auto* atoms = reinterpret_cast<Atom*>(data);
        for (unsigned long i = 0; i < n; ++i) {
            char* name = XGetAtomName(c.d, atoms[i]);
            if (name) {
                out.emplace_back(name);
                XFree(name);
            }
        }
        XFree(data);
    }
    return out;
}

bool isViewable(long window) {
    Conn c;
    XWindowAttributes a;
    return c.d && XGetWindowAttributes(c.d, static_cast<Window>(window), &a) && a.map_state == IsViewable;
}

namespace {

// A request to the window manager about `window`, sent to the root window as a pager
// (source 2, a user's request) sends it.
void askWindowManager(long window, const char* message, const std::array<long, 5>& data) {
    Conn c;
    if (!c.d) return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = static_cast<Window>(window);
    e.xclient.message_type = XInternAtom(c.d, message, False);
    e.xclient.format = 32;
    for (std::size_t i = 0; i < data.size(); ++i) e.xclient.data.l[i] = data[i];
    XSendEvent(c.d, DefaultRootWindow(c.d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(c.d);
}

}  // namespace

void requestClose(long window) { askWindowManager(window, "_NET_CLOSE_WINDOW", {CurrentTime, 2, 0, 0, 0}); }

namespace {

std::vector<long> rootWindows(const char* property) {
    Conn c;
    std::vector<long> out;
    if (!c.d) return out;
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(c.d, DefaultRootWindow(c.d), XInternAtom(c.d, property, False), 0, 4096, False,
                           XA_WINDOW, &type, &format, &n, &after, &data) == Success &&
        data) {
        auto* ids = reinterpret_cast<unsigned long*>(data);
        for (unsigned long i = 0; i < n; ++i) out.push_back(static_cast<long>(ids[i]));
        XFree(data);
    }
    return out;
}

}  // namespace

std::vector<long> stackingOrder() { return rootWindows("_NET_CLIENT_LIST_STACKING"); }

long transientFor(long window) {
    Conn c;
    Window owner = 0;
    if (!c.d || !XGetTransientForHint(c.d, static_cast<Window>(window), &owner)) return 0;
    return static_cast<long>(owner);
}

void requestUnmaximise(long window) {
    Conn c;
    if (!c.d) return;
    const long vertical = static_cast<long>(XInternAtom(c.d, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    const long horizontal = static_cast<long>(XInternAtom(c.d, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    askWindowManager(window, "_NET_WM_STATE", {0 /* remove */, vertical, horizontal, 2, 0});
}

long activeWindow() {
    std::vector<long> active = rootWindows("_NET_ACTIVE_WINDOW");
    return active.empty() ? 0 : active.front();
}

bool frameArea(long window, FrameArea& out) {
    Conn c;
    if (!c.d) return false;
    XWindowAttributes a;
    Window child;
    int x = 0, y = 0;
    if (!XGetWindowAttributes(c.d, static_cast<Window>(window), &a) ||
        !XTranslateCoordinates(c.d, static_cast<Window>(window), DefaultRootWindow(c.d), 0, 0, &x, &y, &child))
        return false;
    long extents[4] = {0, 0, 0, 0};  // left, right, top, bottom
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(c.d, static_cast<Window>(window), XInternAtom(c.d, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                           XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
        data) {
        if (n == 4)
            for (int i = 0; i < 4; ++i) extents[i] = reinterpret_cast<long*>(data)[i];
        XFree(data);
    }
    out = {x - static_cast<int>(extents[0]), y - static_cast<int>(extents[2]),
           a.width + static_cast<int>(extents[0] + extents[1]), a.height + static_cast<int>(extents[2] + extents[3])};
    return true;
}

}  // namespace korvalin::testing
