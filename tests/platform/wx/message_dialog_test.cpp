// The message boxes as the user meets them, through the program's own message-box service
// on the real kit: the kind's icon on screen, the texts and buttons, the answer, the name
// that assistive technology hears, and a title bar that shows the whole title.
#include "platform/wx/message_dialog.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include "platform/cp1252_literal.h"
#include "platform/text.h"
#include "platform/wx/pictures.h"
#include "platform/wx/wx_services.h"
#include "support/wx/gui_driver.h"
#include "support/wx/screen_pixels.h"
#include "support/wx/window_place.h"

namespace korvalin::platform {
namespace {

using namespace std::chrono_literals;
using namespace korvalin::literals;
using testing::pumpFor;
using testing::pumpUntil;

// Finds the modal dialog now on screen. A dialog already being deleted is skipped, so a box that
// has been answered but not yet destroyed no longer counts as open. Returns nullptr when no box is
// open.
wxDialog* openBox() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal() && !d->IsBeingDeleted()) return d;
    return nullptr;
}

// Searches only direct children of the given type, so controls nested inside an inner panel are
// not found.
template <class T>
std::vector<T*> childrenOf(wxWindow* w) {
    std::vector<T*> out;
    for (wxWindow* c : w->GetChildren())
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    return out;
}

// Whether the screen shows `name`.png at the control's place, over the box's background.
bool pictureDrawnAt(wxWindow* control, const std::string& name) {
    // The picture is assumed centred in the control. The background is sampled three pixels left
    // of the control, on the picture's first row.
    const wxImage& png = picture(name);
    wxPoint at = control->GetScreenPosition() + (control->GetSize() - png.GetSize()) / 2;
    auto drawn = testing::screenPixels(at.x, at.y, png.GetWidth(), png.GetHeight());
    auto outside = testing::screenPixels(control->GetScreenPosition().x - 3, at.y, 1, 1);
    if (drawn.empty() || outside.empty()) return false;
    // Captured pixels are packed as 0xRRGGBB, so each channel is taken by shift and mask.
    int bg[3] = {int(outside[0] >> 16 & 0xFF), int(outside[0] >> 8 & 0xFF), int(outside[0] & 0xFF)};
    int matching = 0;
    for (int y = 0; y < png.GetHeight(); ++y)
        for (int x = 0; x < png.GetWidth(); ++x) {
            // Each picture pixel is alpha-blended over the sampled background and rounded. This
            // gives the colour the screen should show for it.
            double a = png.HasAlpha() ? png.GetAlpha(x, y) / 255.0 : 1.0;
            int want[3] = {int(png.GetRed(x, y) * a + bg[0] * (1 - a) + 0.5), int(png.GetGreen(x, y) * a + bg[1] * (1 - a) + 0.5),
                           int(png.GetBlue(x, y) * a + bg[2] * (1 - a) + 0.5)};
            std::uint32_t p = drawn[static_cast<std::size_t>(y * png.GetWidth() + x)];
            int got[3] = {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
            // A pixel matches when every channel is within 8 of the expected value, which
            // tolerates small rendering differences.
            if (std::abs(got[0] - want[0]) <= 8 && std::abs(got[1] - want[1]) <= 8 && std::abs(got[2] - want[2]) <= 8)
                ++matching;
        }
    // At least 95% of pixels must match. A 32×32 picture has 1024 pixels, and 1024*95/100
    // truncates to 972.
    return matching >= png.GetWidth() * png.GetHeight() * 95 / 100;
}

class MessageBoxes : public ::testing::Test {
protected:
    // The owner frame must be active before each ask, since the box is expected to take the active
    // window as its parent.
    void SetUp() override {
        owner = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(0, 0), wxSize(500, 400));
        owner->Show();
        owner->Raise();
        ASSERT_TRUE(pumpUntil([&] { return owner->IsActive(); }));
    }
    void TearDown() override {
        // Pumping after Destroy lets the frame actually go before the next test creates its own.
        owner->Destroy();
        pumpFor(50ms);
    }

    // Asks through the service; `whileOpen` runs inside the box's loop once it is on
    // screen and active, and may answer it. A box left open is then answered by Enter.
    template <class Ask>
    auto ask(Ask askNow, const std::function<void(wxDialog*)>& whileOpen) {
        // askNow blocks inside the box's modal loop, so the checks are queued with CallAfter to
        // run from within that loop.
        wxTheApp->CallAfter([this, whileOpen] {
            wxDialog* box = nullptr;
            bool active = pumpUntil([&] {
                box = openBox();
                return box && box->IsShownOnScreen() && box->IsActive();
            });
            EXPECT_TRUE(active) << "the box is on screen and active";
            if (!box) return;
            // The pause lets the box finish drawing before its pixels and focus are read.
            pumpFor(200ms);
            if (active) whileOpen(box);
            // Enter closes a box left open. If that fails, EndModal forces it closed so askNow
            // returns and the test cannot hang.
            if (openBox() == box) {
                sim.Char(WXK_RETURN);
                if (!pumpUntil([&] { return openBox() != box; })) box->EndModal(wxID_OK);
            }
        });
        return askNow();
    }

    wxFrame* owner = nullptr;
    WxMessageBoxes service;
    wxUIActionSimulator sim;
};

TEST_F(MessageBoxes, EachKindShowsItsIconTextAndButtonsAndAnswersByItsDefault) {
    const std::string text = "Parametros da Medrova Escolhida Imcompleto, Favor Vereficar";
    struct Case {
        const char* kind;
        std::function<bool(WxMessageBoxes&, const std::string&)> call;
        const char* picture;
        const char* accessibleName;
        std::vector<int> buttons;  // left to right
        int defaultButton;
        bool answer;
    };
    // information and stop give no answer, so their lambdas return false to keep one call
    // signature. Only question reports the Yes/No choice.
    const Case cases[] = {
        {"information", [](WxMessageBoxes& s, const std::string& t) { s.information(t, "Aviso do Sistema"); return false; },
         "information", "Information", {wxID_OK}, wxID_OK, false},
        {"stop", [](WxMessageBoxes& s, const std::string& t) { s.stop(t, "Aviso do Sistema"); return false; },
         "stop", "Error", {wxID_OK}, wxID_OK, false},
        {"question", [](WxMessageBoxes& s, const std::string& t) { return s.question(t, "Aviso do Sistema"); },
         "question", "Question", {wxID_NO, wxID_YES}, wxID_YES, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        bool answer = ask([&] { return c.call(service, text); }, [&](wxDialog* box) {
            EXPECT_EQ(box->GetTitle(), "Aviso do Sistema");
            EXPECT_EQ(box->GetParent(), owner) << "owned by the active window";
            EXPECT_TRUE(box->IsModal());

            auto labels = childrenOf<wxStaticText>(box);
            ASSERT_EQ(labels.size(), 1u);
            EXPECT_EQ(labels[0]->GetLabelText(), wxString(text));

            auto icons = childrenOf<wxStaticBitmap>(box);
            ASSERT_EQ(icons.size(), 1u);
            EXPECT_TRUE(pictureDrawnAt(icons[0], c.picture)) << "the " << c.picture << " icon is on screen";

            auto buttons = childrenOf<wxButton>(box);
            // Sorting by screen x puts the ids in the order the user sees the buttons, left to
            // right.
            std::sort(buttons.begin(), buttons.end(),
                      [](wxButton* a, wxButton* b) { return a->GetScreenPosition().x < b->GetScreenPosition().x; });
            std::vector<int> ids;
            for (wxButton* b : buttons) ids.push_back(b->GetId());
            EXPECT_EQ(ids, c.buttons);
            wxWindow* focus = wxWindow::FindFocus();
            EXPECT_TRUE(focus && focus->GetId() == c.defaultButton) << "the default answer has the focus";

            // The box's GTK widget must carry the ATK alert role and the kind's name, which is
            // what a screen reader announces.
            AtkObject* accessible = gtk_widget_get_accessible(box->GetHandle());
            EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_ALERT);
            EXPECT_STREQ(atk_object_get_name(accessible), c.accessibleName);
        });
        EXPECT_EQ(answer, c.answer) << "Enter gives the default answer";
        pumpFor(50ms);
    }
}

TEST_F(MessageBoxes, EscAndTheCloseBoxAnswerNo) {
    // Both ways of dismissing the box without choosing a button must answer No.
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Esc");
        bool answer = ask([&] { return service.question("Deseja Continuar Tentando ?", "Aviso do Sistema"); },
                          [&](wxDialog* box) {
                              if (closeBox) box->Close();
                              else sim.Char(WXK_ESCAPE);
                              EXPECT_TRUE(pumpUntil([&] { return openBox() != box; }, 2000ms));
                          });
        EXPECT_FALSE(answer);
    }
}

// The two titles differ in the case of one letter, which a title cut in its middle would
// hide: with a short text the box is still wide enough for the whole title.
TEST_F(MessageBoxes, TheWholeTitleShowsAlsoOverAShortText) {
    // The _w literal gives the text in Windows-1252, the encoding the service receives.
    const std::string text("O SISTEMA NÃO ACEITA EXCLUIR ESSA MEDROVA"_w);
    std::vector<std::uint32_t> titleBars[2];
    const char* titles[2] = {"Aviso do Sistema", "Aviso do sistema"};
    for (int i = 0; i < 2; ++i) {
        ask([&] { service.information(text, titles[i]); return 0; }, [&](wxDialog* box) {
            // settledPlace waits for the window manager to finish placing the frame. The rows from
            // the frame's top down to the client area's top are the title bar.
            testing::WindowPlace place = testing::settledPlace(box);
            wxPoint client = box->ClientToScreen(wxPoint(0, 0));
            titleBars[i] = testing::screenPixels(place.frame.x, place.frame.y, place.frame.width, client.y - place.frame.y);
        });
        pumpFor(50ms);
    }
    ASSERT_FALSE(titleBars[0].empty());
    // Both boxes use the same text and differ only in their titles, so equal capture sizes show
    // the width did not depend on the title.
    ASSERT_EQ(titleBars[0].size(), titleBars[1].size()) << "same text, same width";
    EXPECT_NE(titleBars[0], titleBars[1]) << "\"Sistema\" and \"sistema\" look different in the title bar";
}

}  // namespace
}  // namespace korvalin::platform
