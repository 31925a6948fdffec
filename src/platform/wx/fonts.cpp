#include "platform/wx/fonts.h"

#include <charconv>
#include <cmath>
#include <map>
#include <tuple>

#include <gtk/gtk.h>

#include <wx/toplevel.h>
#include <wx/window.h>

namespace korvalin::platform {

namespace {

// The toolkit's style sheets take weights in hundreds only (a weight of 550 is refused
// with a warning and the control keeps the theme's font); the font matcher picks the same
// face for 550 as for 600.
int styleSheetWeight(int weight) {
    if (weight <= 0) return wxFONTWEIGHT_NORMAL;
    int rounded = (weight + 50) / 100 * 100;
    return rounded < 100 ? 100 : rounded > 900 ? 900 : rounded;
}

// The kit hands a control's font to GTK as a style sheet that keeps whole points only: a
// character height of 13 pixels, 9.75 points, would be drawn at 9 points (12 pixels).
// Each widget of a control whose font has a fraction gets the exact size in a style sheet
// of its own, one step above the kit's, whenever its style changes (the kit styles the
// inner widgets too, such as a button's label).

constexpr const char* kSheetKey = "korvalin-exact-font-size";

struct ExactSize {
    GtkCssProvider* sheet;
    double points;
};

void forget(gpointer data) {
    auto* size = static_cast<ExactSize*>(data);
    g_object_unref(size->sheet);
    delete size;
}

wxWindow* windowOfWidget(wxWindow* w, GtkWidget* widget) {
    if (w->GetHandle() == widget) return w;
    for (wxWindow* child : w->GetChildren())
        if (wxWindow* found = windowOfWidget(child, widget)) return found;
    return nullptr;
}

// The control that `widget` is, or is a part of.
wxWindow* controlOf(GtkWidget* widget) {
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    for (wxWindow* t : wxTopLevelWindows) {
        if (t->GetHandle() != top) continue;
        for (GtkWidget* w = widget; w; w = gtk_widget_get_parent(w))
            if (wxWindow* found = windowOfWidget(t, w)) return found;
    }
    return nullptr;
}

void setExactSize(GtkWidget* widget, double points) {
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    auto* had = static_cast<ExactSize*>(g_object_get_data(G_OBJECT(widget), kSheetKey));
    if (had && had->points == points) return;
    if (had) gtk_style_context_remove_provider(style, GTK_STYLE_PROVIDER(had->sheet));
    if (points <= 0) {
        g_object_set_data(G_OBJECT(widget), kSheetKey, nullptr);
        return;
    }
    // Written without the C library, whose number format follows the locale.
    char number[32];
    auto end = std::to_chars(number, number + sizeof number, points, std::chars_format::fixed, 4).ptr;
    std::string css = "* { font-size: " + std::string(number, end) + "pt; }";
    auto* size = new ExactSize{gtk_css_provider_new(), points};
    gtk_css_provider_load_from_data(size->sheet, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(size->sheet), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    g_object_set_data_full(G_OBJECT(widget), kSheetKey, size, forget);
}

gboolean onStyleUpdated(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
    auto* widget = GTK_WIDGET(g_value_get_object(&params[0]));
    wxWindow* control = controlOf(widget);
    if (!control || control->IsBeingDeleted()) return TRUE;
    const wxFont font = control->GetFont();
    double points = font.IsOk() ? font.GetFractionalPointSize() : 0;
    setExactSize(widget, points != std::floor(points) ? points : 0);
    return TRUE;  // stay installed
}

void keepFractionalSizes() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    guint signal = g_signal_lookup("style-updated", GTK_TYPE_WIDGET);
    g_signal_add_emission_hook(signal, 0, onStyleUpdated, nullptr, nullptr);
}

}  // namespace

double fontResolution() {
    GdkScreen* screen = gdk_screen_get_default();
    double dpi = screen ? gdk_screen_get_resolution(screen) : -1;
    return dpi > 0 ? dpi : 96.0;  // unset: the toolkit's own default
}

const wxFont& kitFont(const FontSpec& spec) {
    keepFractionalSizes();
    using Key = std::tuple<std::string, int, int, bool>;
    // Never destroyed: fonts must not outlive the toolkit at exit.
    static auto* cache = new std::map<Key, wxFont>;
    Key key{spec.face, spec.characterHeight, spec.weight, spec.underlined};
    auto it = cache->find(key);
    if (it != cache->end()) return it->second;
    double points = spec.characterHeight * 72.0 / fontResolution();
    wxFont font(wxFontInfo(points).FaceName(spec.face).Underlined(spec.underlined));
    font.SetNumericWeight(styleSheetWeight(spec.weight));
    return cache->emplace(key, font).first->second;
}

}  // namespace korvalin::platform
