#include "platform/wx/fenced_boxes.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/toplevel.h>

#include "platform/wx/typed_ahead.h"

namespace korvalin::platform {

namespace {

std::vector<unsigned long> rootWindows(GdkDisplay* display, const char* property) {
    std::vector<unsigned long> out;
    if (!GDK_IS_X11_DISPLAY(display)) return out;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, property, False), 0, 4096, False, XA_WINDOW,
                           &type, &format, &n, &after, &data) == Success &&
        data) {
        auto* ids = reinterpret_cast<unsigned long*>(data);
        out.assign(ids, ids + n);
        XFree(data);
    }
    return out;
}

GdkWindow* shownWindowOfOurs(GdkDisplay* display, unsigned long xid) {
    GdkWindow* w = gdk_x11_window_lookup_for_display(display, xid);
    return w && gdk_window_is_visible(w) ? w : nullptr;
}

// Our shown windows as the window manager stacks them, bottom first (empty without a
// window manager, or off X11).
std::vector<unsigned long> ourStacking(GdkDisplay* display) {
    std::vector<unsigned long> out;
    for (unsigned long w : rootWindows(display, "_NET_CLIENT_LIST_STACKING"))
        if (shownWindowOfOurs(display, w)) out.push_back(w);
    return out;
}

// The top-level windows on the server now (the window manager's frames among them).
std::vector<unsigned long> screenWindows(GdkDisplay* display) {
    std::vector<unsigned long> out;
    if (!GDK_IS_X11_DISPLAY(display)) return out;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &n) && children) {
        out.assign(children, children + n);
        XFree(children);
    }
    return out;
}

// A window that came on screen while the box was open and is still shown, though it is
// no shown window of ours: the box's frame, which the window manager takes away a moment
// after the box itself has gone.
bool boxStillOnScreen(GdkDisplay* display, const std::vector<unsigned long>& before) {
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    bool shown = false;
    // A frame may go between the listing and the look at it.
    gdk_x11_display_error_trap_push(display);
    for (unsigned long w : screenWindows(display)) {
        if (std::find(before.begin(), before.end(), w) != before.end() || shownWindowOfOurs(display, w)) continue;
        XWindowAttributes a;
        if (XGetWindowAttributes(x, w, &a) && a.map_state == IsViewable) {
            shown = true;
            break;
        }
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    return shown;
}

// The windows that the box's opening stacked below one they were above (window
// managers raise the box's owner with it, over the busy window), bottom first.
std::vector<unsigned long> pushedDown(GdkDisplay* display, const std::vector<unsigned long>& before) {
    std::vector<unsigned long> now = ourStacking(display);
    auto place = [&](unsigned long w) { return std::find(now.begin(), now.end(), w) - now.begin(); };
    std::vector<unsigned long> out;
    for (size_t i = 0; i < before.size(); ++i) {
        if (place(before[i]) == static_cast<long>(now.size())) continue;  // gone
        for (size_t j = 0; j < i; ++j)
            if (place(before[j]) < static_cast<long>(now.size()) && place(before[j]) > place(before[i])) {
                out.push_back(before[i]);
                break;
            }
    }
    return out;
}

template <class Done>
void waitForTheWindowManager(Done done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (!done() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Around one box: keys typed before it are dropped. After it, its frame is gone from the
// screen, the windows keep the stacking they had before it, and what it covered is
// painted, while queued input stays for later.
class Fence {
public:
    Fence() {
        dropTypedAheadKeys();
        if (GdkDisplay* display = gdk_display_get_default()) {
            onScreenBefore_ = screenWindows(display);
            stackingBefore_ = ourStacking(display);
        }
    }
    ~Fence() {
        GdkDisplay* display = gdk_display_get_default();
        if (!display || !wxTheApp) return;
        gdk_display_sync(display);
        waitForTheWindowManager([&] { return !boxStillOnScreen(display, onScreenBefore_); });
        std::vector<unsigned long> down = pushedDown(display, stackingBefore_);
        for (unsigned long w : down)
            if (GdkWindow* g = shownWindowOfOurs(display, w)) gdk_window_raise(g);
        if (!down.empty()) {
            gdk_display_sync(display);
            waitForTheWindowManager([&] { return pushedDown(display, stackingBefore_).empty(); });
        }
        gdk_display_sync(display);
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_UI);
        for (wxWindow* w : wxTopLevelWindows)
            if (w->IsShownOnScreen()) w->Update();
        gdk_display_flush(display);
    }
    Fence(const Fence&) = delete;
    Fence& operator=(const Fence&) = delete;

private:
    std::vector<unsigned long> onScreenBefore_;
    std::vector<unsigned long> stackingBefore_;
};

}  // namespace

void FencedMessageBoxes::information(std::string_view text, std::string_view title) {
    Fence fence;
    kit_.information(text, title);
}

void FencedMessageBoxes::stop(std::string_view text, std::string_view title) {
    Fence fence;
    kit_.stop(text, title);
}

bool FencedMessageBoxes::question(std::string_view text, std::string_view title) {
    Fence fence;
    return kit_.question(text, title);
}

}  // namespace korvalin::platform
