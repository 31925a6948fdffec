#include "shell/wx/window_helpers.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "shell/identity.h"

namespace korvalin::shell {

namespace {

// A connection of our own for each request: these calls also run before the window kit
// has a display (the single-copy check), and a window of another program that vanishes
// meanwhile must give an error we ignore, not the default handler's exit.
class Connection {
public:
    Connection() : display_(XOpenDisplay(nullptr)) {
        if (display_) before_ = XSetErrorHandler(&ignore);
    }
    ~Connection() {
        if (display_) {
            XSync(display_, False);
            XSetErrorHandler(before_);
            XCloseDisplay(display_);
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* get() const { return display_; }
    Atom atom(const char* name) const { return XInternAtom(display_, name, False); }
    Window root() const { return DefaultRootWindow(display_); }

private:
    static int ignore(Display*, XErrorEvent*) { return 0; }
    Display* display_;
    XErrorHandler before_ = nullptr;
};

std::vector<Window> windowList(const Connection& c, Window w, Atom property) {
    std::vector<Window> out;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(c.get(), w, property, 0, 65536, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        if (type == XA_WINDOW && format == 32) {
            auto* ids = reinterpret_cast<unsigned long*>(data);
            out.assign(ids, ids + count);
        }
        XFree(data);
    }
    return out;
}

std::string titleOf(const Connection& c, Window w) {
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(c.get(), w, c.atom("_NET_WM_NAME"), 0, 1024, False,
                           c.atom("UTF8_STRING"), &type, &format, &count, &after, &data) == Success &&
        data) {
        if (format == 8) title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        if (!title.empty()) return title;
    }
    char* name = nullptr;
    if (XFetchName(c.get(), w, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return false;
    }
    return true;
}

bool sendToRoot(const Connection& c, Window w, const char* message, long d0, long d1, long d2) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = c.atom(message);
    e.xclient.format = 32;
    e.xclient.data.l[0] = d0;
    e.xclient.data.l[1] = d1;
    e.xclient.data.l[2] = d2;
    e.xclient.data.l[3] = 0;
    return XSendEvent(c.get(), c.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e) != 0;
}

bool isManaged(const Connection& c, Window w) {
    for (Window m : windowList(c, c.root(), c.atom("_NET_CLIENT_LIST")))
        if (m == w) return true;
    return false;
}

bool activate(const Connection& c, Window w) {
    // Source 2: a pager, so the window manager obeys instead of only flagging the window.
    bool sent = sendToRoot(c, w, "_NET_ACTIVE_WINDOW", 2, CurrentTime, 0);
    XRaiseWindow(c.get(), w);
    return sent;
}

}  // namespace

long QM_FINDWINDOW(std::string_view cTitle) {
    Connection c;
    if (!c.get()) return 0;
    std::vector<Window> candidates = windowList(c, c.root(), c.atom("_NET_CLIENT_LIST"));
    Window rootReturn, parent;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(c.get(), c.root(), &rootReturn, &parent, &children, &n) && children) {
        candidates.insert(candidates.end(), children, children + n);
        XFree(children);
    }
    for (Window w : candidates)
        if (equalIgnoringCase(titleOf(c, w), cTitle)) return static_cast<long>(w);
    return 0;
}

bool QM_SHOWWINDOW(long nHwnd, int nCmd) {
    if (nHwnd == 0) return false;
    Connection c;
    if (!c.get()) return false;
    Window w = static_cast<Window>(nHwnd);
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(c.get(), w, &attrs)) return false;
    bool maximise = nCmd == 3;
    Atom vert = c.atom("_NET_WM_STATE_MAXIMIZED_VERT"), horz = c.atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    if (!isManaged(c, w)) {
        // A window that is not shown yet is not the window manager's: its state is set on
        // the window itself, and the manager takes it when the window is mapped.
        if (maximise) {
            Atom states[2] = {vert, horz};
            XChangeProperty(c.get(), w, c.atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(states), 2);
        }
        XMapRaised(c.get(), w);
        return true;
    }
    XMapRaised(c.get(), w);  // also brings a minimised window back
    bool ok = true;
    if (maximise) ok = sendToRoot(c, w, "_NET_WM_STATE", 1, static_cast<long>(vert), static_cast<long>(horz));
    activate(c, w);
    return ok;
}

bool QM_SWITCHTOTHISWINDOW(long nHwnd, bool) {
    if (nHwnd == 0) return false;
    Connection c;
    if (!c.get()) return false;
    return activate(c, static_cast<Window>(nHwnd));
}

void FOCALIZA_APP() {
    long OWND = QM_FINDWINDOW(windowTitle());
    QM_SWITCHTOTHISWINDOW(OWND, false);
    QM_SHOWWINDOW(OWND, 3);
}

long consoleWindow() {
    if (!::isatty(STDIN_FILENO) && !::isatty(STDOUT_FILENO)) return 0;
    const char* id = std::getenv("WINDOWID");
    if (!id) return 0;
    char* end = nullptr;
    long v = std::strtol(id, &end, 10);
    return (end && *end == '\0' && v > 0) ? v : 0;
}

bool minimiseWindow(long nHwnd) {
    if (nHwnd == 0) return false;
    Connection c;
    if (!c.get()) return false;
    return XIconifyWindow(c.get(), static_cast<Window>(nHwnd), DefaultScreen(c.get())) != 0;
}

long foregroundWindow() {
    Connection c;
    if (!c.get()) return 0;
    auto active = windowList(c, c.root(), c.atom("_NET_ACTIVE_WINDOW"));
    return active.empty() ? 0 : static_cast<long>(active.front());
}

bool bringToForeground(long nHwnd) { return QM_SWITCHTOTHISWINDOW(nHwnd); }

}  // namespace korvalin::shell
