// The window kit runs under the test X server and a real dialog takes real events.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/uiaction.h>

#include "support/wx/gui_driver.h"

namespace korvalin::testing {
namespace {

TEST(WindowKit, ButtonInRealDialogReceivesSimulatedClick) {
    wxDialog dialog(nullptr, wxID_ANY, "probe", wxDefaultPosition, wxSize(300, 200));
    auto* button = new wxButton(&dialog, wxID_ANY, "Press", wxPoint(50, 50), wxSize(120, 40));
    int clicks = 0;
    button->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++clicks; });
    dialog.Show();
    ASSERT_TRUE(pumpUntil([&] { return button->IsShownOnScreen(); }));
    pumpFor(std::chrono::milliseconds(200));

    wxUIActionSimulator sim;
    sim.MouseMove(button->GetScreenPosition() + wxPoint(60, 20));
    sim.MouseClick();
    EXPECT_TRUE(pumpUntil([&] { return clicks == 1; }));
}

}  // namespace
}  // namespace korvalin::testing
