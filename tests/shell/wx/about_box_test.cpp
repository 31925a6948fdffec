/*
 * Drives the about box in a live session of the kit, checking its twelve controls, size, centring,
 * glyph height, link colours and every way of closing it. The helpers work together:
 * RecordedOpenings swaps the link opener for a recorder, runModal queues a callback that runs
 * inside the box's modal loop, and pressKeys sends real keys through the X server with xdotool.
 * The AboutBoxFromTheMainWindow fixture opens the box from the main window's tool button, menu or
 * the registry grid's F1, and watches for it with a timer because the opening call blocks. The
 * last test starts the whole program as a process and checks that a click on the link reaches the
 * desktop's handler for web addresses.
 */
#include "shell/wx/about_box.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/hyperlink.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "platform/table/table.h"
#include "platform/text.h"
#include "platform/wx/fonts.h"
#include "registry/scale_table.h"
#include "registry/wx/registry_dialog.h"
#include "shell/about_texts.h"
#include "shell/identity.h"
#include "shell/wx/main_window.h"
#include "support/fakes.h"
#include "support/program_process.h"
#include "support/temp_folder.h"
#include "support/wx/glyph_ink.h"
#include "support/wx/gui_driver.h"
#include "support/wx/window_place.h"
#include "support/wx/screen_pixels.h"
#include "support/wx/x11_probe.h"

namespace korvalin::shell {
namespace {

using testing::pumpFor;
using testing::pumpUntil;
using namespace std::chrono_literals;

// Keys pressed and released through the X server, as the user's keyboard does.
void pressKeys(const std::string& keys) {
    // A non-zero exit status records a fatal failure and returns from this helper only; the
    // calling test goes on.
    ASSERT_EQ(std::system(("xdotool key --delay 60 " + keys).c_str()), 0) << keys;
    // Gives the kit time to handle the keys before the caller checks focus or modality.
    pumpFor(150ms);
}

// Records the addresses the link asks to open, instead of starting the desktop's browser.
class RecordedOpenings {
public:
    // Keeps the opener that was installed so the destructor can put it back.
    RecordedOpenings() : before_(aboutLinkOpener()) {
        // The lambda captures this, so the object must stay where it is while its recorder is
        // installed.
        aboutLinkOpener() = [this](const std::string& url) { opened.push_back(url); };
    }
    // Runs on scope exit, so later tests get the previous opener back even when an assertion ends
    // the test early.
    ~RecordedOpenings() { aboutLinkOpener() = before_; }
    // Addresses in the order the link asked for them.
    std::vector<std::string> opened;

private:
    std::function<void(const std::string&)> before_;
};

// Labels are compared as code page 1252 bytes, the form of the escaped strings the tests hold.
std::string ansi(const wxString& s) { return text::utf8ToCp1252(std::string(s.utf8_str())); }

std::vector<wxWindow*> controls(wxDialog* box) {
    std::vector<wxWindow*> out;
    // Children come in the order the box created them; the tests index into this list, c[0] the
    // logo to c[11] the button.
    for (wxWindow* w : box->GetChildren()) out.push_back(w);
    return out;
}

// Runs the box modally; `whileOpen` runs inside its loop once it is on screen.
int runModal(wxDialog* box, std::function<void()> whileOpen) {
    // Queued so it runs only once ShowModal has entered its loop; called directly, it would run
    // before the box is on screen.
    box->CallAfter([box, whileOpen] {
        pumpUntil([box] { return box->IsShownOnScreen(); });
        box->Raise();
        // Waits for activation so simulated keys and clicks reach the box and not another window.
        pumpUntil([box] { return box->IsActive(); });
        pumpFor(std::chrono::milliseconds(150));
        // whileOpen must end the modal loop, by EndModal or an input that closes the box, or
        // ShowModal never returns.
        whileOpen();
    });
    // Returns the code given to EndModal.
    return box->ShowModal();
}

TEST(AboutBox, TwelveControlsWithTheirTextsAndPlaces) {
    wxDialog* box = buildAboutBox(nullptr);
    auto c = controls(box);
    ASSERT_EQ(c.size(), 12u);
    EXPECT_EQ(ansi(box->GetTitle()), "Informa\xE7\xF5" "es da Quenmar Inform\xE1tica Ltda");

    auto* logo = dynamic_cast<wxStaticBitmap*>(c[0]);
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->GetName(), "oOwnerbutton1");
    EXPECT_EQ(logo->GetPosition(), wxPoint(415, 15));
    EXPECT_EQ(logo->GetBitmap().GetSize(), wxSize(173, 182));

    const MakerIdentity& m = maker();
    // The ten text lines with the y of each; the step is 30 pixels except 160 to 185 and 185 to
    // 210, which are 25.
    const std::pair<std::string, int> lines[] = {
        {m.companyLine, 10}, {m.addressLine, 40}, {m.townLine, 70}, {m.phoneLine, 100},
        {m.webLine, 130}, {m.emailLine, 160}, {m.programmerLine, 185},
        {compilerLine(kitVersionText()), 210}, {updateLine(), 240}, {versionLine(), 270}};
    // Line i is control c[i + 1], reported as control i + 2 counting the logo as control 1; only
    // the fifth line, the web address, has the fourth kitFont field set.
    for (int i = 0; i < 10; ++i) {
        wxWindow* w = c[static_cast<size_t>(i) + 1];
        EXPECT_EQ(ansi(w->GetLabel()), lines[i].first) << "control " << i + 2;
        EXPECT_EQ(w->GetPosition(), wxPoint(20, lines[i].second)) << "control " << i + 2;
        EXPECT_EQ(w->GetFont(), platform::kitFont({"Arial", 13, 0, i == 4})) << "control " << i + 2;
    }
    // c[5] is the web line and must be a link control, not plain text.
    EXPECT_TRUE(dynamic_cast<wxHyperlinkCtrlBase*>(c[5]));
    EXPECT_THAT(ansi(c[1]->GetLabel()), ::testing::StartsWith("Quenmar Inform\xE1tica - "));
    EXPECT_THAT(ansi(c[2]->GetLabel()), ::testing::HasSubstr(" - Cep:"));
    EXPECT_THAT(ansi(c[4]->GetLabel()), ::testing::StartsWith("Fone:"));
    EXPECT_THAT(ansi(c[6]->GetLabel()), ::testing::StartsWith("E-mail-Msn:"));
    EXPECT_THAT(ansi(c[7]->GetLabel()), ::testing::StartsWith("Programador Responsavel.: "));
    EXPECT_EQ(ansi(c[10]->GetLabel()), " Vers\xE3o: 1.0004");
    // The date text is whatever DATA_HORA_ARQ gives for NOMEEXECUTAVEL(), so the test follows the
    // running binary.
    EXPECT_EQ(ansi(c[9]->GetLabel()), "Data da Ultima Atualiza\xE7\xE3o.: " + DATA_HORA_ARQ(NOMEEXECUTAVEL()));
    // Line 9 names the versions that are really in use.
    EXPECT_THAT(ansi(c[8]->GetLabel()), ::testing::HasSubstr(" + wxWidgets 3.2"));
    EXPECT_THAT(ansi(c[8]->GetLabel()), ::testing::StartsWith("Vers\xE3o Compilador.: "));
    // A long line is shown whole.
    EXPECT_GE(c[8]->GetSize().GetWidth(), c[8]->GetTextExtent(c[8]->GetLabel()).GetWidth());

    auto* close = dynamic_cast<wxButton*>(c[11]);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->GetLabel(), "&Fechar");
    EXPECT_EQ(close->GetPosition(), wxPoint(480, 270));
    EXPECT_EQ(close->GetSize(), wxSize(100, 38));
    EXPECT_EQ(close->GetToolTipText(), "Clique aqui para Fechar");
    EXPECT_TRUE(close->GetBitmap().IsOk());
    EXPECT_EQ(close->GetBitmap().GetSize(), wxSize(32, 32));
    // No control, the button included, takes part in keyboard tabbing.
    for (wxWindow* w : c) EXPECT_FALSE(w->AcceptsFocusFromKeyboard()) << "no tab stops";
    // Built with no parent and never shown, so it is destroyed here.
    box->Destroy();
}

// The first opening of a run, before the window manager has told the size of its
// borders, has the size and place of every later one.
TEST(AboutBox, EveryOpeningHasItsClientSizeAndIsCentred) {
    // Two openings in one process: the first comes before the window manager has reported its
    // border sizes.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        wxDialog* box = buildAboutBox(nullptr);
        testing::WindowPlace place;
        runModal(box, [&] {
            // Read while the box is still shown, before EndModal hides it.
            place = testing::settledPlace(box);
            box->EndModal(wxID_OK);
        });
        box->Destroy();
        // Lets the destruction finish before the next box is built.
        pumpFor(std::chrono::milliseconds(50));
        EXPECT_EQ(place.client, wxSize(600, 350));
        EXPECT_TRUE(testing::centredOnScreen(place.frame))
            << "frame at " << place.frame.x << "," << place.frame.y << " size " << place.frame.width << "x" << place.frame.height;
    }
}

// At 96 PPI 13 pixels are 9.75 points: drawn at whole points, "Limeira - SP" would be
// 65 pixels wide instead of 70.
TEST(AboutBox, LinesAreDrawnAtACharacterHeightOfThirteenPixels) {
    wxDialog* box = buildAboutBox(nullptr);
    // Control 3 is the town line and control 4 the phone line in the box's build order.
    wxWindow* town = controls(box)[3];
    wxWindow* phone = controls(box)[4];
    int phoneHeight = 0, townWidth = 0;
    runModal(box, [&] {
        phoneHeight = testing::screenInkHeight(phone->GetScreenRect());
        townWidth = testing::screenInkWidth(town->GetScreenRect());
        box->EndModal(wxID_OK);
    });
    // Ink measured on screen is compared with a reference rendering of the same label at 13
    // pixels, allowing one pixel either way.
    EXPECT_NEAR(phoneHeight, testing::referenceInkHeight("Arial", 13, 0, phone->GetLabel().utf8_string()), 1);
    EXPECT_NEAR(townWidth, testing::referenceInkWidth("Arial", 13, 0, town->GetLabel().utf8_string()), 1);
    box->Destroy();
}

// A click opens the link and gives it the focus; keys on the focused link then open
// nothing: Space does nothing there, Enter closes the box.
TEST(AboutBox, LinkOpensTheAddressTurnsVisitedAndTheBoxStaysOpen) {
    // Installed before the box is built, so the click reaches the recorder and not a browser.
    RecordedOpenings openings;
    std::vector<std::string>& opened = openings.opened;
    wxDialog* box = buildAboutBox(nullptr);
    auto* link = dynamic_cast<wxHyperlinkCtrlBase*>(controls(box)[5]);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->GetNormalColour(), wxColour(0, 0, 255));
    EXPECT_EQ(link->GetHoverColour(), wxColour(255, 0, 0));
    EXPECT_EQ(link->GetVisitedColour(), wxColour(5, 34, 143));
    EXPECT_FALSE(link->GetVisited());
    bool stillOpen = false;
    wxColour hover;
    runModal(box, [&] {
        wxUIActionSimulator sim;
        // Moves to 20, 8 inside the link and waits up to one second for the hover colour.
        sim.MouseMove(link->GetScreenPosition() + wxPoint(20, 8));
        pumpUntil([&] { return link->GetForegroundColour() == wxColour(255, 0, 0); }, std::chrono::milliseconds(1000));
        hover = link->GetForegroundColour();
        sim.MouseClick();
        // Waits until the click has reached the opener before checking the box.
        pumpUntil([&] { return !opened.empty(); });
        pumpFor(std::chrono::milliseconds(100));
        stillOpen = box->IsModal() && box->IsShown();
        EXPECT_EQ(wxWindow::FindFocus(), link) << "the click gave the link the focus";
        sim.MouseMove(box->GetScreenPosition() + wxPoint(300, 330));  // off the link
        pressKeys("space");
        EXPECT_TRUE(box->IsModal()) << "Space on the link closes nothing";
        pressKeys("Return");
        // If Enter fails to close the box within 1.5 s, the failure is recorded and the loop is
        // ended here so ShowModal returns and the test does not hang.
        if (!pumpUntil([&] { return !box->IsModal(); }, 1500ms)) {
            ADD_FAILURE() << "Enter closes the box";
            box->EndModal(wxID_OK);
        }
    });
    EXPECT_EQ(hover, wxColour(255, 0, 0));
    // Exactly one address: the click opened it once, and Space and Enter added none.
    EXPECT_THAT(opened, ::testing::ElementsAre(maker().webAddress)) << "the click opened it, no key did";
    EXPECT_TRUE(link->GetVisited());
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(link->GetForegroundColour(), wxColour(5, 34, 143)) << "drawn in the visited colour";
    box->Destroy();
}

TEST(AboutBox, EscEnterTheButtonAndTheCloseBoxCloseIt) {
    enum How { Esc, Enter, Button, CloseBox };
    // A fresh box for each way, so one closing cannot affect the next.
    for (How how : {Esc, Enter, Button, CloseBox}) {
        wxDialog* box = buildAboutBox(nullptr);
        bool ended = false;
        runModal(box, [&, how] {
            wxUIActionSimulator sim;
            switch (how) {
                case Esc: sim.Char(WXK_ESCAPE); break;
                case Enter: sim.Char(WXK_RETURN); break;
                case Button: {
                    wxWindow* b = box->FindWindow(wxID_OK);
                    // Clicks 50, 19, the middle of the 100 by 38 button.
                    sim.MouseMove(b->GetScreenPosition() + wxPoint(50, 19));
                    sim.MouseClick();
                    break;
                }
                case CloseBox: box->Close(); break;
            }
            // If the box is still modal after 2 s, it is ended with wxID_ABORT so the loop
            // finishes and ended stays false.
            ended = pumpUntil([&] { return !box->IsModal(); }, std::chrono::milliseconds(2000));
            if (!ended) box->EndModal(wxID_ABORT);
        });
        EXPECT_TRUE(ended) << "case " << how;
        box->Destroy();
        pumpFor(std::chrono::milliseconds(50));
    }
}

// The about box as the user first meets it: opened from the main window's tool button or
// its menu, the first box of the program's run (each test is a process of its own), with
// nothing focused by the test.
class AboutBoxFromTheMainWindow : public ::testing::Test {
protected:
    enum From { ToolButton, Menu };

    void SetUp() override {
        Commands commands;
        // The tool button and the menu both open the box through SOBRE.
        commands.sobre = SOBRE;
        main_ = new MainWindow(commands);
        main_->addMenuBar();
        main_->addToolStrip(loadToolPictures());
        main_->Maximize();
        main_->Show();
        wxTheApp->SetTopWindow(main_);
        // Waits until the main window is mapped and active, so the tool button click and Alt+O
        // reach it.
        ASSERT_TRUE(pumpUntil([&] { return main_->IsShownOnScreen() && main_->IsActive(); }));
        pumpFor(std::chrono::milliseconds(200));
    }
    void TearDown() override {
        // The top window is cleared before the main window is destroyed.
        wxTheApp->SetTopWindow(nullptr);
        main_->Destroy();
        pumpFor(std::chrono::milliseconds(50));
    }

    // Finds the about box only while it is modal; nullptr after it closes tells the caller it is
    // gone. The title is converted from code page 1252 to UTF-8 to compare with the kit's string.
    static wxDialog* openBox() {
        const wxString title = wxString::FromUTF8(text::cp1252ToUtf8("Informa\xE7\xF5" "es da Quenmar Inform\xE1tica Ltda"));
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(w); d && d->GetTitle() == title && d->IsModal()) return d;
        return nullptr;
    }

    // Opens the box the user's way, presses `keys` once it is on screen; true when they
    // closed it.
    bool keysCloseTheBox(From from, std::vector<int> keys) {
        // Opening the box blocks in its modal loop, so a 20 ms timer does the work from inside
        // that loop.
        wxUIActionSimulator sim;
        bool seen = false, closed = false;
        // Runs inside the box's modal loop, once the box is on screen.
        wxTimer watch;
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            wxDialog* box = openBox();
            if (!box || !box->IsShownOnScreen()) return;
            // Stopped before pumping events so the handler does not run again while it is still
            // busy.
            watch.Stop();
            seen = true;
            pumpFor(std::chrono::milliseconds(300));
            for (int k : keys) {
                sim.Char(k);
                // 150 ms between keys, so each is handled before the next is sent.
                pumpFor(std::chrono::milliseconds(150));
            }
            closed = pumpUntil([&] { return !box->IsModal(); }, std::chrono::milliseconds(1500));
            if (!closed) box->EndModal(wxID_ABORT);
        });
        watch.Start(20);
        if (from == ToolButton) {
            // The third child of the tool strip, clicked at 40, 40 inside it.
            wxWindow* button = main_->toolStrip()->GetChildren()[2];
            sim.MouseMove(button->GetScreenPosition() + wxPoint(40, 40));
            pumpFor(std::chrono::milliseconds(60));
            sim.MouseClick();
        } else {
            sim.Char('o', wxMOD_ALT);
        }
        // Returns once the box has been seen and is no longer modal, or after 5 s.
        pumpUntil([&] { return seen && !openBox(); }, std::chrono::milliseconds(5000));
        EXPECT_TRUE(seen) << "the box opened";
        // True only when the keys closed the box, not the forced EndModal.
        return closed;
    }

    MainWindow* main_ = nullptr;
};

// Opened each of the user's ways, the box has the focus on "Fechar", which Tab and the
// arrow keys leave there; Space then presses "Fechar". No key opens the link.
TEST_F(AboutBoxFromTheMainWindow, FocusIsOnFecharAtEveryOpeningAndKeysNeverOpenTheLink) {
    // The registry dialog's F1 opens the about box as the program wires it.
    testing::TempFolder tmp;
    // The registry code opens MEDROVA.DBF from the current folder, so a copy is placed in the
    // temporary folder.
    testing::CurrentFolder here(tmp.path());
    std::filesystem::copy_file(KORVALIN_SOURCE_DIR "/resources/MEDROVA.DBF", tmp / "MEDROVA.DBF");
    testing::FakeServices fx;
    registry::ABRE_DBF();
    // Wires F1 in the registry grid to SOBRE; reset to nullptr at the end of the test.
    registry::aboutBox() = SOBRE;

    RecordedOpenings openings;
    // Hides the fixture's enum and adds the registry grid as a third way.
    enum From { ToolButton, Menu, RegistryGrid };
    // The tool button comes again last, so a later opening is checked as well as the first.
    for (From from : {ToolButton, Menu, RegistryGrid, ToolButton}) {
        SCOPED_TRACE(from == ToolButton ? "tool button 3" : from == Menu ? "Alt+O" : "F1 in the registry grid");
        bool seen = false, closed = false;
        wxTimer watch;
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            wxDialog* box = openBox();
            // Also waits for activation, since the focus is checked at once.
            if (!box || !box->IsShownOnScreen() || !box->IsActive()) return;
            watch.Stop();
            seen = true;
            pumpFor(300ms);
            wxWindow* close = box->FindWindow(wxID_OK);
            EXPECT_EQ(wxWindow::FindFocus(), close) << "at opening";
            // Seven keys, after each of which the focus must still be on the close button.
            for (const char* key : {"Tab", "Right", "Down", "Left", "Up", "shift+Tab", "Tab"}) {
                pressKeys(key);
                EXPECT_EQ(wxWindow::FindFocus(), close) << "after " << key;
            }
            pressKeys("space");
            closed = pumpUntil([&] { return !box->IsModal(); }, 1500ms);
            if (!closed) box->EndModal(wxID_ABORT);
        });
        watch.Start(20);
        wxUIActionSimulator sim;
        if (from == ToolButton) {
            wxWindow* button = main_->toolStrip()->GetChildren()[2];
            sim.MouseMove(button->GetScreenPosition() + wxPoint(40, 40));
            pumpFor(60ms);
            sim.MouseClick();
            pumpUntil([&] { return seen && !openBox(); }, 5000ms);
        } else if (from == Menu) {
            pressKeys("alt+o");
            pumpUntil([&] { return seen && !openBox(); }, 5000ms);
        } else {
            // PESQ_MDV runs its own modal loop and blocks, so the F1 steps are queued to run
            // inside it: wait for the focused grid named Browse_1, press F1, wait for the about
            // box to open and close, then cancel the dialog named ODLG so PESQ_MDV returns.
            wxTheApp->CallAfter([&] {
                wxWindow* grid = nullptr;
                pumpUntil([&] { return (grid = wxWindow::FindWindowByName("Browse_1")) && wxWindow::FindFocus() == grid; });
                pumpFor(150ms);
                pressKeys("F1");
                pumpUntil([&] { return seen && !openBox(); }, 5000ms);
                if (auto* d = dynamic_cast<wxDialog*>(wxWindow::FindWindowByName("ODLG")); d && d->IsModal())
                    d->EndModal(wxID_CANCEL);
            });
            // Returns only when the queued steps have ended the registry dialog.
            registry::PESQ_MDV("C");
        }
        EXPECT_TRUE(seen) << "the box opened";
        EXPECT_TRUE(closed) << "Space pressed \"Fechar\"";
        pumpFor(100ms);
    }
    EXPECT_TRUE(openings.opened.empty()) << "a key opened the link";
    // Clears the wiring and closes the open tables so nothing is left for later tests.
    registry::aboutBox() = nullptr;
    platform::table::closeAll();
}

TEST_F(AboutBoxFromTheMainWindow, EscClosesTheFirstOpeningFromTheToolButton) {
    EXPECT_TRUE(keysCloseTheBox(ToolButton, {WXK_ESCAPE}));
}

TEST_F(AboutBoxFromTheMainWindow, EscClosesTheFirstOpeningFromTheMenu) {
    EXPECT_TRUE(keysCloseTheBox(Menu, {WXK_ESCAPE}));
}

// Two openings in one test: Tab once from the menu, then Tab twice from the tool button, each
// followed by Esc.
TEST_F(AboutBoxFromTheMainWindow, EscClosesItAfterTab) {
    EXPECT_TRUE(keysCloseTheBox(Menu, {WXK_TAB, WXK_ESCAPE}));
    EXPECT_TRUE(keysCloseTheBox(ToolButton, {WXK_TAB, WXK_TAB, WXK_ESCAPE}));
}

TEST_F(AboutBoxFromTheMainWindow, EnterClosesTheFirstOpening) {
    EXPECT_TRUE(keysCloseTheBox(ToolButton, {WXK_RETURN}));
}

// The program itself hands the address to the desktop's program for web addresses: here
// a recorder that the desktop's settings (the XDG folders of the test) name as the
// default for http and https, instead of a real browser.
TEST(AboutBoxInTheProgram, AClickOnTheLinkOpensTheAddressWithTheDesktopsProgram) {
    // The program runs as a process of its own in this folder, with its own table file.
    testing::TempFolder dir;
    std::filesystem::create_directories(dir / "tmp");
    std::filesystem::create_directories(dir / "share/applications");
    std::filesystem::create_directories(dir / "config");
    std::filesystem::copy_file(KORVALIN_SOURCE_DIR "/resources/MEDROVA.DBF", dir / "MEDROVA.DBF");
    // The recorder script appends its first argument to a file named opened in its own folder.
    const std::string recorder = dir.write("recorder.sh", "#!/bin/sh\necho \"$1\" >> \"$(dirname \"$0\")/opened\"\n");
    // Made executable by its owner so the desktop entry can start it.
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    // A desktop entry that handles http and https, where %u passes the address as the first
    // argument.
    dir.write("share/applications/korvalin-recorder.desktop",
              "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder +
                  " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    // Names the recorder's entry as the default for both schemes.
    dir.write("config/mimeapps.list",
              "[Default Applications]\nx-scheme-handler/http=korvalin-recorder.desktop\n"
              "x-scheme-handler/https=korvalin-recorder.desktop\n");
    testing::ProgramStart start;
    start.folder = dir.path();
    // TEMP and the data and configuration folders all point into the test folder, so the desktop
    // lookup finds only the recorder.
    start.environment = {{"TEMP", dir / "tmp"},
                         {"XDG_DATA_HOME", dir / "share"},
                         {"XDG_DATA_DIRS", dir / "share"},
                         {"XDG_CONFIG_HOME", dir / "config"},
                         {"BROWSER", std::nullopt}};
    testing::ProgramProcess program(start);
    // Waits for the program's main window to be viewable and active before any keys are sent.
    ASSERT_TRUE(testing::eventually([&] {
        for (long w : testing::windowsTitled("Korvalin - Vs. 1.0004"))
            if (testing::isViewable(w) && testing::activeWindow() == w) return true;
        return false;
    })) << "the main window";
    std::this_thread::sleep_for(300ms);
    // Alt+O opens the about box through the program's menu.
    ASSERT_EQ(std::system("xdotool key alt+o"), 0);
    const std::string title = text::cp1252ToUtf8("Informa\xE7\xF5" "es da Quenmar Inform\xE1tica Ltda");
    long box = 0;
    // Keeps the box's window once it is viewable and active.
    ASSERT_TRUE(testing::eventually([&] {
        for (long w : testing::windowsTitled(title))
            if (testing::isViewable(w) && testing::activeWindow() == w) return (box = w) != 0;
        return false;
    })) << "the about box";
    std::this_thread::sleep_for(300ms);
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(testing::windowArea(box, x, y, width, height));
    // On the link's text: control 6 at (20, 130) of the box's client area.
    const std::string click = "xdotool mousemove " + std::to_string(x + 40) + " " + std::to_string(y + 141) + " sleep 0.2 click 1";
    ASSERT_EQ(std::system(click.c_str()), 0);
    std::string opened;
    // Reads the first word of the file and retries until the recorder has written something.
    EXPECT_TRUE(testing::eventually([&] {
        std::ifstream(dir / "opened") >> opened;
        return !opened.empty();
    })) << "the desktop's program was started";
    EXPECT_EQ(opened, maker().webAddress);
    EXPECT_TRUE(testing::isViewable(box)) << "the box stays open";
    // The click must not end the program.
    EXPECT_TRUE(program.running());
}

}  // namespace
}  // namespace korvalin::shell
