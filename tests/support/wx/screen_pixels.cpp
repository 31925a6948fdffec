#include "support/wx/screen_pixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtk/gtk.h>

namespace korvalin::testing {

int darkPixelsOnScreen(int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    // Everything this process drew is at the server before we look.
    if (GdkDisplay* own = gdk_display_get_default()) gdk_display_sync(own);
    Display* d = XOpenDisplay(nullptr);
    if (!d) return -1;
    int n = 0;
    XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (img) {
        for (int yy = 0; yy < height; ++yy)
            for (int xx = 0; xx < width; ++xx) {
                unsigned long p = XGetPixel(img, xx, yy);
                if (((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100) ++n;
            }
        XDestroyImage(img);
    }
    XCloseDisplay(d);
    return n;
}

bool windowArea(long window, int& x, int& y, int& width, int& height) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    XWindowAttributes a;
    Window child;
    bool ok = XGetWindowAttributes(d, static_cast<Window>(window), &a) &&
              XTranslateCoordinates(d, static_cast<Window>(window), DefaultRootWindow(d), 0, 0, &x, &y, &child);
    width = a.width;
    height = a.height;
    XCloseDisplay(d);
    return ok;
}

std::vector<bool> darkPixelsAt(int x, int y, int width, int height) {
    std::vector<bool> out;
    if (width <= 0 || height <= 0) return out;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return out;
    XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (img) {
        out.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int yy = 0; yy < height; ++yy)
            for (int xx = 0; xx < width; ++xx) {
                unsigned long p = XGetPixel(img, xx, yy);
                out.push_back(((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100);
            }
        XDestroyImage(img);
    }
    XCloseDisplay(d);
    return out;
}

std::vector<std::uint32_t> screenPixels(int x, int y, int width, int height) {
    std::vector<std::uint32_t> out;
    if (width <= 0 || height <= 0) return out;
    if (GdkDisplay* own = gdk_display_get_default()) gdk_display_sync(own);
    Display* d = XOpenDisplay(nullptr);
    if (!d) return out;
    if (XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), AllPlanes, ZPixmap)) {
        out.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int yy = 0; yy < height; ++yy)
            for (int xx = 0; xx < width; ++xx) out.push_back(static_cast<std::uint32_t>(XGetPixel(img, xx, yy) & 0xFFFFFF));
        XDestroyImage(img);
    }
    XCloseDisplay(d);
    return out;
}

}  // namespace korvalin::testing
