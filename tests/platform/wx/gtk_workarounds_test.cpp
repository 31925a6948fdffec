// Each GTK workaround on a real window: GTK shows the behaviour it answers, and the
// workaround changes what GTK draws.
#include "platform/wx/gtk_workarounds.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/scrolwin.h>

#include "support/wx/gui_driver.h"

namespace korvalin::platform::gtk {
namespace {

using std::chrono::milliseconds;

GtkWidget* verticalBar(wxWindow& w) {
    return gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(w.GetHandle()));
}

bool drawnAsOverlay(GtkWidget* bar) {
    return gtk_style_context_has_class(gtk_widget_get_style_context(bar), "overlay-indicator");
}

GtkBorder padding(wxWindow& w) {
    GtkStyleContext* sc = gtk_widget_get_style_context(w.GetHandle());
    GtkBorder b{};
    gtk_style_context_get_padding(sc, gtk_style_context_get_state(sc), &b);
    return b;
}

TEST(GtkWorkarounds, ScrollBarsStayOnScreenAndButtonMarginsNarrow) {
    wxDialog dialog(nullptr, wxID_ANY, "probe", wxDefaultPosition, wxSize(400, 300));
    auto* plain = new wxScrolledWindow(&dialog, wxID_ANY, wxPoint(0, 0), wxSize(150, 150));
    auto* kept = new wxScrolledWindow(&dialog, wxID_ANY, wxPoint(200, 0), wxSize(150, 150));
    for (wxScrolledWindow* w : {plain, kept}) {
        w->SetScrollRate(10, 10);
        w->SetVirtualSize(1000, 1000);
    }
    auto* themed = new wxButton(&dialog, wxID_ANY, "Fechar", wxPoint(0, 200), wxSize(100, 38));
    auto* narrow = new wxButton(&dialog, wxID_ANY, "Fechar", wxPoint(200, 200), wxSize(100, 38));
    keepScrollBarsShown(*kept);
    narrowButtonMargins(*narrow);
    dialog.Show();
    ASSERT_TRUE(korvalin::testing::pumpUntil([&] { return narrow->IsShownOnScreen(); }));
    korvalin::testing::pumpFor(milliseconds(200));

    EXPECT_TRUE(drawnAsOverlay(verticalBar(*plain))) << "GTK's own choice: an overlay indicator";
    EXPECT_FALSE(drawnAsOverlay(verticalBar(*kept)));
    EXPECT_GT(padding(*themed).left, 3);
    EXPECT_EQ(padding(*narrow).left, 3);
    EXPECT_EQ(padding(*narrow).right, 3);
}

// Real key presses through the X server: wx gives both Ctrl keys (and both Alt keys) one
// key code, GTK's key value tells the right-hand ones apart.
TEST(GtkWorkarounds, RightHandCtrlAndAltAreToldApart) {
    wxDialog dialog(nullptr, wxID_ANY, "probe", wxDefaultPosition, wxSize(300, 200));
    auto* target = new wxWindow(&dialog, wxID_ANY, wxPoint(0, 0), wxSize(300, 200), wxWANTS_CHARS);
    struct Seen {
        int code;
        bool rightControl, rightAlt;
    };
    std::vector<Seen> seen;
    target->Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent& e) { seen.push_back({e.GetKeyCode(), isRightControl(e), isRightAlt(e)}); });
    dialog.Show();
    ASSERT_TRUE(korvalin::testing::pumpUntil([&] { return target->IsShownOnScreen(); }));
    target->SetFocus();
    korvalin::testing::pumpFor(milliseconds(200));

    struct Case {
        const char* key;
        int code;
        bool rightControl, rightAlt;
    };
    const Case cases[] = {
        {"Control_L", WXK_CONTROL, false, false}, {"Control_R", WXK_CONTROL, true, false},
        {"Alt_L", WXK_ALT, false, false},         {"Alt_R", WXK_ALT, false, true},
    };
    // xdotool presses the left-hand modifier too when it types a right-hand one: a case
    // counts the events of its own key.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        seen.clear();
        ASSERT_EQ(std::system(("xdotool key " + std::string(c.key)).c_str()), 0);
        korvalin::testing::pumpFor(milliseconds(200));
        ASSERT_FALSE(seen.empty());
        bool rightControl = false, rightAlt = false;
        for (const Seen& k : seen) {
            EXPECT_EQ(k.code, c.code);
            rightControl |= k.rightControl;
            rightAlt |= k.rightAlt;
        }
        EXPECT_EQ(rightControl, c.rightControl);
        EXPECT_EQ(rightAlt, c.rightAlt);
    }
}

}  // namespace
}  // namespace korvalin::platform::gtk
