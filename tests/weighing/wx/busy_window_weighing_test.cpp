// The busy window through a weighing as a user meets it: the real test dialog, run
// modally, the real direct transport on a pseudo-terminal that stays silent (every
// attempt ends in the no-signal question), the real busy window and the program's real
// message boxes. The user's part goes through the X server: keys typed while an attempt
// blocks, keys and close requests while a box is shown. What the user sees is read over
// connections of our own (the window manager's lists, the screen's pixels).
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "platform/cp1252_literal.h"
#include "platform/text.h"
#include "platform/wx/fenced_boxes.h"
#include "platform/wx/wx_services.h"
#include "shell/wx/busy_window_wx.h"
#include "support/pty_pair.h"
#include "support/sample_scale.h"
#include "support/wx/gui_driver.h"
#include "support/wx/screen_pixels.h"
#include "support/wx/x11_probe.h"
#include "weighing/wx/test_dialog.h"

namespace korvalin::weighing {
namespace {

using namespace std::chrono_literals;
using namespace korvalin::literals;
using korvalin::testing::pumpFor;
using korvalin::testing::pumpUntil;
using korvalin::testing::shownTopLevel;

const std::string kBoxTitle = "Aviso do sistema";
const std::string kDialogTitle = "Busca de Peso Eletronico";

void xdotool(const std::string& args) { (void)!std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()); }

long theWindowTitled(const std::string& title) {
    for (long w : testing::windowsTitled(title))
        if (testing::isViewable(w)) return w;
    return 0;
}

// Where a window is in the window manager's stack, from the bottom; -1 when it is not.
int stackPlace(long window) {
    std::vector<long> order = testing::stackingOrder();
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] == window) return static_cast<int>(i);
    return -1;
}

wxWindow* busyDialog() {
    for (wxWindow* w : wxTopLevelWindows)
        if (w->GetName() == "oDlgHabla" && !w->IsBeingDeleted() && w->IsShown()) return w;
    return nullptr;
}

// Real sleeps, twenty times shorter: a silent attempt takes about 0.2 s. The first sleep
// of an attempt (the model's wait after the port has opened) is where the user acts: the
// program is then blocked, running no window message.
class BlockingClock final : public platform::Clock {
public:
    std::function<void(int attempt)> whileBlocked;
    int attempt = 0;

    void sleepMs(double ms) override {
        if (attempt != acted_) {
            acted_ = attempt;
            if (whileBlocked) whileBlocked(attempt);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(ms * 50)));
    }
    std::int64_t nowMs() override { return platform::systemClock().nowMs(); }
    // Before another run.
    void restart() { attempt = acted_ = 0; }

private:
    int acted_ = 0;
};

class BusyWindowDuringAWeighing : public ::testing::Test {
protected:
    void SetUp() override {
        owner_ = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(0, 0), wxSize(1000, 800));
        wxTheApp->SetTopWindow(owner_);
        owner_->Show();
        ASSERT_TRUE(pumpUntil([&] { return owner_->IsShownOnScreen() && owner_->IsActive(); }));
        before_ = platform::install({&boxes_, &events_, &busy_, &clock_, &keys_});
    }
    void TearDown() override {
        platform::install(before_);
        wxTheApp->SetTopWindow(nullptr);
        owner_->Destroy();
        pumpFor(50ms);
    }

    TestDialogServices services() {
        TestDialogServices s;
        s.catalog.listMarcas = [] { return std::vector<std::string>{std::string("SILENT") + std::string(34, ' ')}; };
        s.catalog.GETNUMBEROFSERIALPORTS = [] { return std::vector<std::string>{"COM1"}; };
        s.catalog.seekMarca = [](std::string_view) -> std::optional<SelectedScale> {
            SelectedScale scale = testing::sampleScale(2, 1, 10);
            scale.VTOTALBIT = testing::installedNumber("TOTALBIT", 8);
            return scale;
        };
        s.roads = realRoads();
        s.roads.OS_ISWTSCLIENT = [] { return false; };
        auto direct = s.roads.BUSCA_PESO_DIRETO;
        s.roads.BUSCA_PESO_DIRETO = [this, direct](WeighingRun& run, auto&&... args) {
            ++clock_.attempt;
            return direct(run, args...);
        };
        return s;
    }

    // Runs the dialog modally, picks the model and presses the weigh button; `onBox` runs
    // inside the loop of each box of the run once the box is on screen and active (its
    // number from 1), and must answer it. Returns the weight field's text after the run.
    std::string weigh(std::function<void(int box, long boxWindow)> onBox) {
        int boxes = 0;
        long answering = 0;
        wxTimer watch;
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            long box = theWindowTitled(kBoxTitle);
            if (!box || box == answering || testing::activeWindow() != box) return;
            answering = box;
            onBox(++boxes, box);
        });
        std::string shown;
        dialogOpenAfterRun_ = false;  // unless the dialog is still open once the run has ended
        TestDialog* d = nullptr;
        // The run ends inside the dialog's own loop; then the dialog closes.
        wxTimer ending;
        ending.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (clock_.attempt == 0 || d->state().weighing) return;
            ending.Stop();
            watch.Stop();
            shown = d->weightField()->GetValue().utf8_string();
            pumpFor(300ms);
            dialogOpenAfterRun_ = d->IsModal();
            if (d->IsModal()) d->EndModal(wxID_CANCEL);
        });
        wxTheApp->CallAfter([&] {
            d = shownTopLevel<TestDialog>();
            if (!d) return;
            // What the run writes into the weight field, also when the dialog then closes.
            d->state().OPESO.draw = [&shown, draw = d->state().OPESO.draw](const std::string& picture) {
                shown = picture;
                draw(picture);
            };
            pumpFor(300ms);
            wxUIActionSimulator sim;
            sim.Char(WXK_DOWN);
            pumpUntil([&] { return d->weighButton()->IsEnabled(); });
            wxButton* button = d->weighButton();
            sim.MouseMove(button->GetScreenPosition() + button->GetSize() / 2);
            pumpFor(50ms);
            watch.Start(20);
            ending.Start(50);
            // The click is taken by the dialog's loop, as a user's is, once this returns.
            sim.MouseClick();
        });
        INICIA_TESTE(services());
        return shown;
    }

    // The scale answers the reading now under way.
    void scaleAnswers() { pty_.write("D 012345"); }

    // Presses a key at the box that is on screen.
    static void answer(const std::string& key) { xdotool("key " + key); }

    bool dialogOpenAfterRun_ = false;
    testing::PtyPair pty_;
    testing::ScopedEnv com1_{"KORVALIN_COM1", pty_.slavePath()};
    wxFrame* owner_ = nullptr;
    platform::WxMessageBoxes kitBoxes_;
    platform::FencedMessageBoxes boxes_{kitBoxes_};
    platform::WxEventPump events_;
    shell::WxBusyWindows busy_;
    BlockingClock clock_;
    platform::WxKeyState keys_;
    platform::Services before_;
};

// Esc and Enter typed while an attempt blocks go to the busy window, where they do
// nothing: the box that follows waits for keys pressed while it is shown, and a key typed
// during the last attempt does not reach the test dialog once the run is over.
TEST_F(BusyWindowDuringAWeighing, KeysTypedWhileAnAttemptBlocksAnswerNoLaterBox) {
    std::map<int, bool> boxOutlivedTypedKeys, ownedByTheDialog;
    clock_.whileBlocked = [&](int attempt) {
        if (attempt == 1) xdotool("key Escape");
        if (attempt == 2) xdotool("key Return");
        if (attempt == 3) {
            xdotool("key Escape");  // during the last attempt: the run ends without a box
            scaleAnswers();
        }
    };
    std::string shown = weigh([&](int box, long window) {
        ownedByTheDialog[box] = testing::transientFor(window) == theWindowTitled(kDialogTitle);
        pumpFor(400ms);
        boxOutlivedTypedKeys[box] = testing::isViewable(window);
        answer("Return");  // Yes: try again
    });
    EXPECT_EQ(clock_.attempt, 3);
    EXPECT_TRUE(boxOutlivedTypedKeys[1]) << "Esc typed during the first attempt answered the box";
    EXPECT_TRUE(boxOutlivedTypedKeys[2]) << "Enter typed during the second attempt answered the box";
    EXPECT_EQ(boxOutlivedTypedKeys.size(), 2u);
    EXPECT_TRUE(ownedByTheDialog[1] && ownedByTheDialog[2]) << "a box of the run is owned by the active window";
    EXPECT_EQ(shown, " 1.234,5");
    EXPECT_TRUE(dialogOpenAfterRun_) << "Esc typed during the last attempt closed the test dialog";
}

// Once answered, a box is off the screen before the next attempt blocks, with what it
// covered drawn again, and the busy window is back above the test dialog. (While a box
// is open, the window manager keeps the box's owner, the test dialog, together with it
// above the busy window.)
TEST_F(BusyWindowDuringAWeighing, TheAnsweredBoxIsGoneAndTheBusyWindowStaysOnTop) {
    struct Seen {
        bool boxStillMapped = true;
        double boxTextStillDrawn = 1;  // share of the box's dark pixels still dark
        bool busyAboveDialog = false;
    };
    std::map<int, Seen> seen;
    struct Drawn {
        int x = 0, y = 0, width = 0, height = 0;
        std::vector<bool> dark;
    } box;
    clock_.whileBlocked = [&](int attempt) {
        Seen& s = seen[attempt];
        // Read before anything of this process is flushed to the server.
        s.boxStillMapped = theWindowTitled(kBoxTitle) != 0;
        if (!box.dark.empty()) {
            std::vector<bool> now = testing::darkPixelsAt(box.x, box.y, box.width, box.height);
            int was = 0, still = 0;
            for (size_t i = 0; i < box.dark.size() && i < now.size(); ++i) {
                was += box.dark[i];
                still += box.dark[i] && now[i];
            }
            s.boxTextStillDrawn = was ? static_cast<double>(still) / was : 1;
        } else {
            s.boxTextStillDrawn = 0;
        }
        s.busyAboveDialog = stackPlace(theWindowTitled(shell::kBusyTitle)) > stackPlace(theWindowTitled(kDialogTitle));
        if (attempt == 3) scaleAnswers();
    };
    std::string shown = weigh([&](int, long window) {
        pumpFor(200ms);
        ASSERT_TRUE(testing::windowArea(window, box.x, box.y, box.width, box.height));
        box.dark = testing::darkPixelsAt(box.x, box.y, box.width, box.height);
        answer("Return");
    });
    ASSERT_EQ(clock_.attempt, 3);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        EXPECT_FALSE(seen[attempt].boxStillMapped);
        EXPECT_LT(seen[attempt].boxTextStillDrawn, 0.5) << "the answered box is still drawn";
        EXPECT_TRUE(seen[attempt].busyAboveDialog);
    }
    EXPECT_EQ(shown, " 1.234,5");
}

// A box of the window kit's generic kind, a modal dialog of our own with Yes as its
// default button: modal loops of that kind disable every other window while they run.
class DialogBoxes final : public platform::MessageBoxes {
public:
    void information(std::string_view text, std::string_view title) override { question(text, title); }
    void stop(std::string_view text, std::string_view title) override { question(text, title); }
    bool question(std::string_view text, std::string_view title) override {
        wxWindow* owner = wxGetActiveWindow();
        wxDialog box(owner ? wxGetTopLevelParent(owner) : nullptr, wxID_ANY,
                     wxString::FromUTF8(text::cp1252ToUtf8(title)), wxDefaultPosition, wxSize(300, 120));
        new wxStaticText(&box, wxID_ANY, wxString::FromUTF8(text::cp1252ToUtf8(text)), wxPoint(10, 10));
        auto* yes = new wxButton(&box, wxID_YES, "&Sim", wxPoint(100, 60));
        yes->SetDefault();
        yes->SetFocus();
        yes->Bind(wxEVT_BUTTON, [&box](wxCommandEvent&) { box.EndModal(wxID_YES); });
        return box.ShowModal() == wxID_YES;
    }
};

// The close box closes the busy window at the next moment when messages run: the box
// after the attempt in which it was clicked, or the box open when it is clicked. The run
// goes on without it. So with the kit's own boxes and with boxes of the generic kind.
TEST_F(BusyWindowDuringAWeighing, TheCloseBoxWorksWhileAnAttemptBlocksAndWhileABoxIsOpen) {
    DialogBoxes dialogKit;
    platform::FencedMessageBoxes dialogBoxes(dialogKit);
    for (platform::MessageBoxes* boxes : {static_cast<platform::MessageBoxes*>(&boxes_),
                                          static_cast<platform::MessageBoxes*>(&dialogBoxes)})
        for (bool whileBoxOpen : {false, true}) {
            SCOPED_TRACE(std::string(boxes == &boxes_ ? "kit's box, " : "generic box, ") +
                         (whileBoxOpen ? "clicked while the box is open" : "clicked while the attempt blocks"));
            platform::Services withBoxes = platform::services();
            withBoxes.boxes = boxes;
            platform::install(withBoxes);
            clock_.restart();
            bool closedByTheBox = false, openBefore = false;
            clock_.whileBlocked = [&](int attempt) {
                if (attempt == 1) {
                    openBefore = theWindowTitled(shell::kBusyTitle) != 0;
                    if (!whileBoxOpen) testing::requestClose(theWindowTitled(shell::kBusyTitle));
                }
                if (attempt == 2) scaleAnswers();
            };
            std::string shown = weigh([&](int, long window) {
                if (whileBoxOpen) testing::requestClose(theWindowTitled(shell::kBusyTitle));
                closedByTheBox =
                    pumpUntil([&] { return !busyDialog() && !theWindowTitled(shell::kBusyTitle); }, 1500ms) &&
                    testing::isViewable(window);
                answer("Return");
            });
            EXPECT_TRUE(openBefore);
            EXPECT_TRUE(closedByTheBox);
            EXPECT_EQ(clock_.attempt, 2);
            EXPECT_EQ(shown, " 1.234,5");
            pumpFor(200ms);
        }
}

// A close asked for while a run is under way closes the dialog when the run has ended:
// the window manager's close request (the close box) and a click on "Fechar", while an
// attempt blocks and while a box of the run is open. The run itself goes on to its end:
// the dialog stays open under the box that follows, which is still shown and answered.
TEST_F(BusyWindowDuringAWeighing, ACloseAskedForDuringARunClosesTheDialogWhenTheRunEnds) {
    enum class How { CloseBox, FecharClicked };
    enum class When { AttemptBlocks, BoxOpen };
    auto ask = [&](How how) {
        if (how == How::CloseBox) {
            testing::requestClose(theWindowTitled(kDialogTitle));
            return;
        }
        wxRect button = shownTopLevel<TestDialog>()->closeButton()->GetScreenRect();
        wxPoint at = button.GetPosition() + wxPoint(button.width / 4, button.height / 2);
        xdotool("mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1");
    };
    for (How how : {How::CloseBox, How::FecharClicked})
        for (When when : {When::AttemptBlocks, When::BoxOpen}) {
            SCOPED_TRACE(std::string(how == How::CloseBox ? "close box, " : "\"Fechar\", ") +
                         (when == When::AttemptBlocks ? "while the attempt blocks" : "while the box is open"));
            clock_.restart();
            int boxesShown = 0;
            bool openUnderTheBox = false;
            clock_.whileBlocked = [&](int attempt) {
                if (attempt == 1 && when == When::AttemptBlocks) ask(how);
            };
            std::string shown = weigh([&](int box, long) {
                boxesShown = box;
                if (when == When::BoxOpen) ask(how);
                pumpFor(300ms);
                openUnderTheBox = theWindowTitled(kDialogTitle) != 0;
                answer("Escape");  // No: the run ends
            });
            EXPECT_EQ(boxesShown, 1) << "the run did not go on to its question";
            EXPECT_TRUE(openUnderTheBox) << "the dialog closed before the run had ended";
            EXPECT_EQ(clock_.attempt, 1);
            EXPECT_EQ(shown, "     0,0");
            EXPECT_FALSE(dialogOpenAfterRun_) << "the close asked for during the run was lost";
            pumpFor(200ms);
        }
}

}  // namespace
}  // namespace korvalin::weighing
