// The capture tool for real: the window kit's busy window and key state, COM1 mapped to a
// pseudo-terminal whose far end plays the scale, Esc held down through the X server.
#include "weighing/capture_tool.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>

#include "platform/serial/port_device.h"
#include "platform/wx/wx_services.h"
#include "shell/wx/busy_window_wx.h"
#include "shell/wx/main_window.h"
#include "support/file_contents.h"
#include "support/pty_pair.h"
#include "support/temp_folder.h"
#include "support/wx/gui_driver.h"

namespace korvalin::weighing {
namespace {

using namespace std::chrono_literals;

bool busyWindowShown() {
    for (wxWindow* w : wxTopLevelWindows)
        if (w->GetName() == "oDlgHabla" && !w->IsBeingDeleted() && w->IsShown()) return true;
    return false;
}

// Waits, off the GUI thread, until pred() holds; false after the time limit.
template <class Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

void xdotool(const std::string& args) { (void)!std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()); }

TEST(CaptureToolOnScreen, RecordsCom1UntilEscIsHeldAndIgnoresTheMainWindowMeanwhile) {
    testing::TempFolder folder;
    testing::CurrentFolder here(folder.path());
    testing::PtyPair pty;
    testing::ScopedEnv com1("KORVALIN_COM1", pty.slavePath());

    int aboutBoxes = 0;
    shell::Commands commands;
    commands.sobre = [&] { ++aboutBoxes; };
    commands.buscaBuffer = BUSCA_BUFFER;
    commands.commandsHeld = captureRunning;
    auto* main = new shell::MainWindow(commands);
    main->addToolStrip(shell::loadToolPictures());
    wxTheApp->SetTopWindow(main);
    main->Show();
    ASSERT_TRUE(testing::pumpUntil([&] { return main->IsShownOnScreen(); }));
    testing::pumpFor(200ms);

    // The third tool button, the about box's.
    wxWindowList& buttons = main->toolStrip()->GetChildren();
    ASSERT_EQ(buttons.size(), 5u);
    wxWindow* about = buttons[2];
    const wxPoint aboutCentre = about->ClientToScreen(wxPoint(about->GetSize().x / 2, about->GetSize().y / 2));

    platform::WxMessageBoxes boxes;
    platform::WxEventPump events;
    shell::WxBusyWindows busy;
    platform::WxKeyState keys;
    platform::Services before = platform::install({&boxes, &events, &busy, &platform::systemClock(), &keys});

    const std::string peso = folder / "peso.txt";
    const std::string pesoAsc = folder / "peso_asc.txt";
    std::atomic<bool> sawFiles{false}, sawCapture{false};
    std::thread user([&] {
        // The tool has opened its busy window and created its files.
        sawFiles = waitFor([&] { return std::ifstream(peso).good() && std::ifstream(pesoAsc).good(); });
        // A click on the main window while the capture runs...
        xdotool("mousemove " + std::to_string(aboutCentre.x) + " " + std::to_string(aboutCentre.y) + " click 1");
        std::this_thread::sleep_for(100ms);
        // ...and a reading that arrives on COM1 (the click is dispatched when it is shown).
        pty.write("ST,GS");
        sawCapture = waitFor([&] { return testing::fileContents(pesoAsc).size() >= 17 * 23; });
        std::this_thread::sleep_for(300ms);
        xdotool("keydown Escape");
    });

    BUSCA_BUFFER();
    xdotool("keyup Escape");
    user.join();
    platform::install(before);

    EXPECT_TRUE(sawFiles);
    EXPECT_TRUE(sawCapture);
    EXPECT_FALSE(captureRunning());
    EXPECT_EQ(testing::fileContents(peso), "ST,GS\r\n");
    std::string expectedCodes;
    const int codes[17] = {83, 84, 44, 71, 83};
    for (int i = 0; i < 17; ++i) {
        std::string code = std::to_string(codes[i]);
        expectedCodes += "posicao " + std::to_string(i + 1) + ": " + std::string(10 - code.size(), ' ') + code + "\r\n";
    }
    EXPECT_EQ(testing::fileContents(pesoAsc), expectedCodes);
    testing::pumpFor(100ms);
    EXPECT_FALSE(busyWindowShown());
    EXPECT_EQ(aboutBoxes, 0);  // the click during the capture did nothing

    // The same click once the capture has ended does its work.
    xdotool("mousemove " + std::to_string(aboutCentre.x) + " " + std::to_string(aboutCentre.y) + " click 1");
    EXPECT_TRUE(testing::pumpUntil([&] { return aboutBoxes == 1; }));

    // COM1 is free again.
    std::error_code ec;
    EXPECT_TRUE(platform::serial::PortDevice::open(pty.slavePath(), ec)) << ec.message();

    wxTheApp->SetTopWindow(nullptr);
    main->Destroy();
    testing::pumpFor(50ms);
}

}  // namespace
}  // namespace korvalin::weighing
