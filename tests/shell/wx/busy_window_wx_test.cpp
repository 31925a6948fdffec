#include "shell/wx/busy_window_wx.h"

#include <algorithm>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include "platform/wx/fonts.h"
#include "platform/wx/wx_services.h"
#include "shell/busy_window.h"
#include "support/wx/glyph_ink.h"
#include "support/wx/gui_driver.h"
#include "support/wx/window_place.h"
#include "support/wx/screen_pixels.h"
#include "support/wx/x11_probe.h"

// After the kit and the test framework: Xlib's macros would clash with their names.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace korvalin::shell {
namespace {

using testing::pumpFor;
using testing::pumpUntil;

// The busy window while it is shown.
wxDialog* busyDialog() {
    for (wxWindow* w : wxTopLevelWindows)
        if (w->GetName() == "oDlgHabla" && !w->IsBeingDeleted() && w->IsShown()) return dynamic_cast<wxDialog*>(w);
    return nullptr;
}

long xWindowOf(wxWindow* w) {
    GdkWindow* g = gtk_widget_get_window(w->GetHandle());
    return g ? static_cast<long>(GDK_WINDOW_XID(g)) : 0;
}

// The real busy windows and event pump, with a main window to own them.
class BusyWindowReal : public ::testing::Test {
protected:
    void SetUp() override {
        main_ = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(0, 0), wxSize(400, 300));
        wxTheApp->SetTopWindow(main_);
        main_->Show();
        before_ = platform::install({&boxes_, &events_, &busy_, &platform::systemClock(), &keys_});
    }
    void TearDown() override {
        platform::install(before_);
        for (wxWindow* w : wxTopLevelWindows)
            if (w->GetName() == "oDlgHabla") w->Destroy();
        wxTheApp->SetTopWindow(nullptr);
        main_->Destroy();
        pumpFor(std::chrono::milliseconds(50));
    }

    // Dark pixels on screen in a band of the window's client area.
    static int darkPixels(wxWindow* w, int x0, int x1) {
        wxPoint origin = w->ClientToScreen(wxPoint(x0, 0));
        wxSize size = w->GetClientSize();
        return testing::darkPixelsOnScreen(origin.x, origin.y, std::min(x1, size.x) - x0, size.y);
    }

    wxFrame* main_ = nullptr;
    platform::WxMessageBoxes boxes_;
    platform::WxEventPump events_;
    WxBusyWindows busy_;
    platform::WxKeyState keys_;
    platform::Services before_;
};

TEST_F(BusyWindowReal, OpensAsBuiltAndShowsItsTextWithoutFurtherMessages) {
    BusyHandle ODLGHABLA;
    MSGRUN(ODLGHABLA);
    wxDialog* d = busyDialog();
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->IsShown());
    EXPECT_FALSE(d->IsModal());
    EXPECT_EQ(d->GetTitle(), "Tecle Esc para Cancelar..");
    EXPECT_EQ(d->GetParent(), main_);
    EXPECT_EQ(d->GetBackgroundColour(), *wxWHITE);
    EXPECT_FALSE(d->HasFlag(wxRESIZE_BORDER) || d->HasFlag(wxMAXIMIZE_BOX) || d->HasFlag(wxMINIMIZE_BOX));
    ASSERT_EQ(d->GetChildren().size(), 1u);
    auto* line = dynamic_cast<wxStaticText*>(d->GetChildren().front());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->GetName(), "oTimHabla");
    EXPECT_EQ(line->GetLabel(), "Aguarde em processamento....");
    EXPECT_EQ(line->GetPosition(), wxPoint(45, 20));
    EXPECT_EQ(line->GetFont(), platform::kitFont({"Arial", 15, 550}));
    EXPECT_EQ(line->GetSize().GetWidth(), line->GetTextExtent(line->GetLabel()).GetWidth() + 2);

    ASSERT_TRUE(pumpUntil([&] { return d->IsShownOnScreen(); }));
    pumpFor(std::chrono::milliseconds(300));
    wxRect where = d->GetScreenRect();
    wxRect screen = wxDisplay(0u).GetGeometry();
    EXPECT_NEAR(where.width, 485, 2);
    EXPECT_NEAR(where.x + where.width / 2, screen.width / 2, 12);
    EXPECT_NEAR(where.y + where.height / 2, screen.height / 2, 40);
    EXPECT_NEAR(testing::screenInkHeight(line->GetScreenRect()),
                testing::referenceInkHeight("Arial", 15, 550, "Aguarde em processamento...."), 1)
        << "drawn at a character height of 15 pixels";

    // A short text, then a long one: the long one must be on screen at once, though the
    // operation lets no message run after setting it (it sleeps).
    pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(line->GetPosition(), wxPoint(45, 20)) << "still at its place once the window is laid out";
    HW_ATUALIZA_DIALOGO(ODLGHABLA, "..");
    int before = darkPixels(d, 200, 480);
    HW_ATUALIZA_DIALOGO(ODLGHABLA, "Buffer da Porta: WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    int after = darkPixels(d, 200, 480);
    EXPECT_EQ(before, 0);
    EXPECT_GT(after, 100) << "the new text is drawn without waiting for the message loop";
    // Wider than the window: it starts at its place and runs past the edge.
    EXPECT_GT(line->GetPosition().x + line->GetSize().GetWidth(), d->GetClientSize().GetWidth());

    FIM_RUN(ODLGHABLA);
    pumpFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(busyDialog());
    FIM_RUN(ODLGHABLA);  // twice: nothing
    HW_ATUALIZA_DIALOGO(ODLGHABLA, "after");
}

// MSGRUN returns with the window on screen as the server shows it to everybody, its line
// drawn, at every opening: the first builds the window, the later ones show it again.
TEST_F(BusyWindowReal, IsOnScreenAndDrawnWhenTheCallReturns) {
    long firstWindow = 0;
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        BusyHandle ODLGHABLA;
        MSGRUN(ODLGHABLA, std::string_view("Buscando Peso Eletronico Aguarde..."));
        wxDialog* d = busyDialog();
        ASSERT_TRUE(d);
        long window = xWindowOf(d);
        EXPECT_TRUE(testing::isViewable(window)) << "mapped, frame and all";
        wxPoint origin = d->ClientToScreen(wxPoint(0, 0));
        std::vector<bool> ink = testing::darkPixelsAt(origin.x, origin.y, 485, 80);
        EXPECT_GT(std::count(ink.begin(), ink.end(), true), 100) << "the line is drawn";
        if (opening == 1) firstWindow = window;
        EXPECT_EQ(window, firstWindow) << "the window is kept between operations";
        FIM_RUN(ODLGHABLA);
        EXPECT_FALSE(busyDialog());
        pumpFor(std::chrono::milliseconds(30));
    }
}

// A handle refers to its own operation's opening: once another operation has opened the
// kept window, the earlier handle shows and closes nothing.
TEST_F(BusyWindowReal, AnEarlierHandleReachesNoLaterOpening) {
    BusyHandle first;
    MSGRUN(first, std::string_view("first"));
    FIM_RUN(first);
    BusyHandle second;
    MSGRUN(second, std::string_view("second"));
    FIM_RUN(first);
    HW_ATUALIZA_DIALOGO(first, "first again");
    wxDialog* d = busyDialog();
    ASSERT_TRUE(d) << "the second opening stays";
    EXPECT_EQ(d->GetChildren().front()->GetLabel(), "second");
    EXPECT_FALSE(first.window->isOpen());
    EXPECT_TRUE(second.window->isOpen());

    // An opening its operation never closed ends when the next one opens.
    BusyHandle third;
    MSGRUN(third, std::string_view("third"));
    EXPECT_FALSE(second.window->isOpen());
    FIM_RUN(second);
    EXPECT_TRUE(third.window->isOpen());
    EXPECT_EQ(busyDialog()->GetChildren().front()->GetLabel(), "third");
    FIM_RUN(third);
    EXPECT_FALSE(busyDialog());
}

// Owned by the main window, the busy window asks the window manager for no taskbar entry
// of its own, as the toolkit's own dialogs do.
TEST_F(BusyWindowReal, HasNoTaskbarEntry) {
    BusyHandle ODLGHABLA;
    MSGRUN(ODLGHABLA);
    wxDialog* d = busyDialog();
    ASSERT_TRUE(d);
    std::vector<std::string> states = testing::windowStates(xWindowOf(d));
    EXPECT_NE(std::find(states.begin(), states.end(), "_NET_WM_STATE_SKIP_TASKBAR"), states.end());
    EXPECT_EQ(testing::transientFor(xWindowOf(d)), xWindowOf(main_)) << "owned by the main window";
    FIM_RUN(ODLGHABLA);
}

// The line is one line: a carriage return or a line feed in the text (a capture holds
// them) starts no second line; the text goes on along the same line.
TEST_F(BusyWindowReal, LineBreaksInTheTextStartNoSecondLine) {
    struct Case {
        const char* name;
        std::string_view text;
    };
    const Case cases[] = {
        {"CR", "Buffer da Porta: D 001234\rD 001234"},
        {"LF", "Buffer da Porta: D 001234\nD 001234"},
        {"CR LF", "Buffer da Porta: D 001234\r\nD 001234"},
        {"CR at the end", "Buffer da Porta: D 001234\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BusyHandle ODLGHABLA;
        MSGRUN(ODLGHABLA, std::string_view("Buscando Buffer na Porta..."));
        HW_ATUALIZA_DIALOGO(ODLGHABLA, c.text);
        wxDialog* d = busyDialog();
        ASSERT_TRUE(d);
        auto* line = dynamic_cast<wxStaticText*>(d->GetChildren().front());
        ASSERT_TRUE(line);
        pumpFor(std::chrono::milliseconds(100));  // the kit's own paint too
        wxSize one = line->GetTextExtent("Buffer da Porta: D 001234");
        EXPECT_EQ(line->GetSize().GetHeight(), one.GetHeight()) << "one line high";
        // Nothing drawn below the first line's band; the part after the break beside it.
        wxPoint origin = d->ClientToScreen(wxPoint(0, 0));
        int below = 20 + one.GetHeight() + 1;
        EXPECT_EQ(testing::darkPixelsOnScreen(origin.x, origin.y + below, 485, 80 - below), 0);
        int after = testing::darkPixelsOnScreen(origin.x + 45 + one.GetWidth() + 2, origin.y + 20, 200, one.GetHeight());
        if (c.text.back() == '\r') {
            EXPECT_EQ(after, 0);
        } else {
            EXPECT_GT(after, 30) << "\"D 001234\" follows on the same line";
        }
        FIM_RUN(ODLGHABLA);
        pumpFor(std::chrono::milliseconds(30));
    }
}

// The first opening of a run, before the window manager has told the size of its
// borders, has the size and place of every later one.
TEST_F(BusyWindowReal, EveryOpeningHasItsClientSizeAndIsCentred) {
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        BusyHandle ODLGHABLA;
        MSGRUN(ODLGHABLA);
        wxDialog* d = busyDialog();
        ASSERT_TRUE(d);
        testing::WindowPlace place = testing::settledPlace(d);
        FIM_RUN(ODLGHABLA);
        pumpFor(std::chrono::milliseconds(50));
        EXPECT_EQ(place.client, wxSize(485, 80));
        EXPECT_TRUE(testing::centredOnScreen(place.frame))
            << "frame at " << place.frame.x << "," << place.frame.y << " size " << place.frame.width << "x" << place.frame.height;
    }
}

TEST_F(BusyWindowReal, TheLineIsDrawnFromCodePage850) {
    BusyHandle ODLGHABLA;
    MSGRUN(ODLGHABLA, std::string_view("Medi\x87\xC6o"));  // "Medição" in code page 850
    wxDialog* d = busyDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->GetChildren().front()->GetLabel(), wxString::FromUTF8("Medi\xC3\xA7\xC3\xA3o"));
    FIM_RUN(ODLGHABLA);
}

TEST_F(BusyWindowReal, EscAndEnterDoNothingTheCloseBoxCloses) {
    BusyHandle ODLGHABLA;
    MSGRUN(ODLGHABLA, std::string_view("Buscando Buffer na Porta..."));
    wxDialog* d = busyDialog();
    ASSERT_TRUE(d);
    ASSERT_TRUE(pumpUntil([&] { return d->IsShownOnScreen(); }));
    d->Raise();
    pumpUntil([&] { return d->IsActive(); });
    wxUIActionSimulator sim;
    sim.Char(WXK_ESCAPE);
    sim.Char(WXK_RETURN);
    pumpFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(busyDialog()) << "still open";
    EXPECT_TRUE(ODLGHABLA.window->isOpen());

    d->Close();  // the close box: the window manager's close request
    pumpFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(busyDialog());
    EXPECT_FALSE(ODLGHABLA.window->isOpen());
    HW_ATUALIZA_DIALOGO(ODLGHABLA, "nowhere");
    FIM_RUN(ODLGHABLA);
    EXPECT_TRUE(ODLGHABLA.window) << "the handle keeps the closed window";
}

}  // namespace
}  // namespace korvalin::shell
