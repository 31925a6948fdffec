#include "platform/wx/gtk_workarounds.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <wx/event.h>
#include <wx/window.h>

namespace korvalin::platform::gtk {

void keepScrollBarsShown(wxWindow& scrolled) {
    if (GTK_IS_SCROLLED_WINDOW(scrolled.GetHandle()))
        gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scrolled.GetHandle()), FALSE);
}

void narrowButtonMargins(wxWindow& button) {
    static GtkCssProvider* narrow = [] {
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, "button { padding-left: 3px; padding-right: 3px; }", -1, nullptr);
        return css;
    }();
    gtk_style_context_add_provider(gtk_widget_get_style_context(button.GetHandle()), GTK_STYLE_PROVIDER(narrow),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

bool isRightControl(const wxKeyEvent& e) { return e.GetRawKeyCode() == GDK_KEY_Control_R; }

bool isRightAlt(const wxKeyEvent& e) {
    return e.GetRawKeyCode() == GDK_KEY_Alt_R || e.GetRawKeyCode() == GDK_KEY_ISO_Level3_Shift;
}

}  // namespace korvalin::platform::gtk
