#include "shell/wx/focus_colouring.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>

#include "shell/settings.h"
#include "support/wx/gui_driver.h"

namespace korvalin::shell {
namespace {

using testing::pumpUntil;


TEST(FocusColouring, TheFocusedEditIsYellowAndTakesItsColoursBack) {
    settings().focusColouring = true;
    FocusColouring colouring;
    wxDialog dialog(nullptr, wxID_ANY, "focus", wxDefaultPosition, wxSize(300, 200));
    auto* a = new wxTextCtrl(&dialog, wxID_ANY, "a", wxPoint(10, 10));
    auto* b = new wxTextCtrl(&dialog, wxID_ANY, "b", wxPoint(10, 60));
    b->SetBackgroundColour(wxColour(10, 20, 30));
    b->SetForegroundColour(wxColour(200, 100, 0));
    for (wxTextCtrl* t : {a, b}) {
        t->Bind(wxEVT_SET_FOCUS, [&](wxFocusEvent& e) { colouring.onEvent(e); e.Skip(); });
        t->Bind(wxEVT_KILL_FOCUS, [&](wxFocusEvent& e) { colouring.onEvent(e); e.Skip(); });
    }
    dialog.Show();
    ASSERT_TRUE(pumpUntil([&] { return dialog.IsShownOnScreen(); }));
    b->SetFocus();
    ASSERT_TRUE(pumpUntil([&] { return b->GetBackgroundColour() == wxColour(255, 255, 204); }));
    EXPECT_EQ(b->GetForegroundColour(), *wxBLACK);
    a->SetFocus();
    ASSERT_TRUE(pumpUntil([&] { return a->GetBackgroundColour() == wxColour(255, 255, 204); }));
    EXPECT_EQ(b->GetBackgroundColour(), wxColour(10, 20, 30));
    EXPECT_EQ(b->GetForegroundColour(), wxColour(200, 100, 0));

    settings().focusColouring = false;
    b->SetFocus();
    ASSERT_TRUE(pumpUntil([&] { return b->HasFocus(); }));
    EXPECT_EQ(b->GetBackgroundColour(), wxColour(10, 20, 30)) << "switch off: nothing changes";
    settings().focusColouring = true;
}

}  // namespace
}  // namespace korvalin::shell
