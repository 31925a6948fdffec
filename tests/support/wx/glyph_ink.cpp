#include "support/wx/glyph_ink.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <algorithm>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

namespace korvalin::testing {

namespace {

// Rows between the first and the last one that hold a pixel darker than mid-grey.
template <class Dark>
int inkRows(int width, int height, Dark dark) {
    int top = -1, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (dark(x, y)) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

// Columns between the first and the last one that hold a dark pixel.
template <class Dark>
int inkColumns(int width, int height, Dark dark) {
    return inkRows(height, width, [&](int y, int x) { return dark(x, y); });
}

struct Ink {
    int rows = 0;
    int columns = 0;
};

Ink referenceInk(const std::string& face, int emPixels, int weight, const std::string& utf8Text) {
    const int width = 40 * emPixels, height = 4 * emPixels;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, face.c_str());
    pango_font_description_set_absolute_size(desc, emPixels * PANGO_SCALE);
    if (weight > 0) pango_font_description_set_weight(desc, static_cast<PangoWeight>(weight));
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_text(layout, utf8Text.c_str(), -1);
    cairo_move_to(cr, emPixels, emPixels);
    pango_cairo_show_layout(cr, layout);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    auto dark = [&](int x, int y) {
        return data[y * stride + x * 4 + 1] < 128;  // green byte of a grey pixel
    };
    Ink ink{inkRows(width, height, dark), inkColumns(width, height, dark)};
    pango_font_description_free(desc);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return ink;
}

// The rectangle of the screen as the X server shows it now; ink is what lies nearer the
// text's colour than the background's (themes draw dark grey on light grey, as black on
// white is for the reference).
Ink screenInk(const wxRect& r) {
    if (r.width <= 0 || r.height <= 0) return {};
    if (GdkDisplay* own = gdk_display_get_default()) gdk_display_sync(own);
    Display* d = XOpenDisplay(nullptr);
    if (!d) return {-1, -1};
    Ink ink{-1, -1};
    if (XImage* img = XGetImage(d, DefaultRootWindow(d), r.x, r.y, static_cast<unsigned>(r.width),
                                static_cast<unsigned>(r.height), AllPlanes, ZPixmap)) {
        auto green = [&](int x, int y) { return static_cast<int>((XGetPixel(img, x, y) >> 8) & 0xFF); };
        int darkest = 255, lightest = 0;
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                darkest = std::min(darkest, green(x, y));
                lightest = std::max(lightest, green(x, y));
            }
        int middle = (darkest + lightest + 1) / 2;
        auto dark = [&](int x, int y) { return green(x, y) < middle; };
        ink = {inkRows(r.width, r.height, dark), inkColumns(r.width, r.height, dark)};
        XDestroyImage(img);
    }
    XCloseDisplay(d);
    return ink;
}

}  // namespace

int referenceInkHeight(const std::string& face, int emPixels, int weight, const std::string& utf8Text) {
    return referenceInk(face, emPixels, weight, utf8Text).rows;
}

int referenceInkWidth(const std::string& face, int emPixels, int weight, const std::string& utf8Text) {
    return referenceInk(face, emPixels, weight, utf8Text).columns;
}

int bitmapInkHeight(const wxFont& font, const wxString& text) {
    wxBitmap bitmap(1200, 200, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetFont(font);
        dc.SetTextForeground(*wxBLACK);
        dc.DrawText(text, 20, 20);
    }
    wxImage image = bitmap.ConvertToImage();
    return inkRows(image.GetWidth(), image.GetHeight(), [&](int x, int y) { return image.GetGreen(x, y) < 128; });
}

int screenInkHeight(const wxRect& r) { return screenInk(r).rows; }

int screenInkWidth(const wxRect& r) { return screenInk(r).columns; }

}  // namespace korvalin::testing
