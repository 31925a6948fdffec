// A font given as "height -N" draws characters of N pixels of em height: measured on what
// is drawn, against the text engine drawing the same face at an em of exactly N pixels.
#include "platform/wx/fonts.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "support/wx/glyph_ink.h"
#include "support/wx/gui_driver.h"

namespace korvalin::platform {
namespace {

using namespace std::chrono_literals;

struct Case {
    const char* face;
    int height;
    int weight;
    const char* text;
};

// The faces, heights and weights that the windows use, with texts they show. At 96 PPI
// 13 and 15 pixels are 9.75 and 11.25 points: a dropped fraction draws them a pixel or
// more smaller, which the ink's width shows (12 and 28 pixels are whole points).
const Case kCases[] = {
    {"Arial", 12, 0, "Escolha o Modelo de Medrova.:"},
    {"Arial", 28, 0, "Peso.:"},
    {"Arial", 13, 0, "Limeira - SP"},
    {"Arial", 15, 550, "Buscando Peso Eletronico Aguarde..."},
    {"Courier New", 15, 0, "NUMERO"},
};

std::string describe(const Case& c) { return std::string(c.face) + " " + std::to_string(c.height) + " " + c.text; }

TEST(KitFont, DrawsTheCharacterHeightThatTheSystemGives) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(describe(c));
        const wxFont& font = kitFont({c.face, c.height, c.weight});
        int drawn = testing::bitmapInkHeight(font, c.text);
        int expected = testing::referenceInkHeight(c.face, c.height, c.weight, c.text);
        ASSERT_GT(expected, c.height / 2);
        EXPECT_NEAR(drawn, expected, 1);
    }
}

TEST(KitFont, KeepsTheFractionOfAPoint) {
    EXPECT_DOUBLE_EQ(kitFont({"Arial", 13}).GetFractionalPointSize(), 13 * 72.0 / fontResolution());
    EXPECT_DOUBLE_EQ(kitFont({"Arial", 15, 550}).GetFractionalPointSize(), 15 * 72.0 / fontResolution());
}

// Controls of each kind the windows use, each with one of the fonts, on screen: the text
// is as wide as the text engine draws it at the exact pixel size.
TEST(KitFont, ControlsOnScreenDrawTheExactPixelSize) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "fonts", wxPoint(0, 0), wxSize(1200, 900));
    auto* panel = new wxPanel(frame);
    struct Shown {
        const Case* c;
        wxWindow* control;
        wxString text;
    };
    std::vector<Shown> shown;
    int top = 5;
    for (const Case& c : kCases) {
        const wxFont& font = kitFont({c.face, c.height, c.weight});
        const wxString text = wxString::FromUTF8(c.text);
        // Room enough for the text in any of the sizes.
        auto* label = new wxStaticText(panel, wxID_ANY, text, wxPoint(5, top), wxSize(590, 2 * c.height + 10),
                                       wxST_NO_AUTORESIZE);
        label->SetFont(font);
        // A field that holds the text as it is given.
        auto* field = new wxTextCtrl(panel, wxID_ANY, text, wxPoint(600, top), wxSize(590, -1), wxBORDER_NONE);
        field->SetFont(font);
        field->SetInitialSize(wxSize(590, -1));
        shown.push_back({&c, label, text});
        shown.push_back({&c, field, text});
        top += 2 * c.height + 30;
    }
    // A control that takes its parent's font, as the test dialog's controls take the
    // dialog's: built after the parent has the font.
    const Case& inherited = kCases[2];
    auto* box = new wxPanel(panel, wxID_ANY, wxPoint(5, top), wxSize(590, 60));
    box->SetFont(kitFont({inherited.face, inherited.height, inherited.weight}));
    auto* child = new wxStaticText(box, wxID_ANY, wxString::FromUTF8(inherited.text), wxPoint(0, 0), wxSize(290, 40),
                                   wxST_NO_AUTORESIZE);
    shown.push_back({&inherited, child, child->GetLabel()});
    auto* button = new wxButton(box, wxID_ANY, wxString::FromUTF8(inherited.text), wxPoint(300, 0), wxSize(250, 40));

    button->SetFocus();  // no text cursor in the fields
    frame->Show();
    ASSERT_TRUE(testing::pumpUntil([&] { return frame->IsShownOnScreen(); }));
    testing::pumpFor(300ms);
    for (const Shown& s : shown) {
        SCOPED_TRACE(describe(*s.c) + (dynamic_cast<wxTextCtrl*>(s.control) ? " (field)" : " (label)"));
        int expected = testing::referenceInkWidth(s.c->face, s.c->height, s.c->weight, s.c->text);
        ASSERT_GT(expected, 0);
        wxRect r = s.control->GetScreenRect();
        if (dynamic_cast<wxTextCtrl*>(s.control)) r.Deflate(1, 1);  // inside the field's frame
        EXPECT_NEAR(testing::screenInkWidth(r), expected, 1);
        EXPECT_NEAR(testing::screenInkHeight(r), testing::referenceInkHeight(s.c->face, s.c->height, s.c->weight, s.c->text), 1);
    }
    {
        // The caption alone, without the button's frame.
        SCOPED_TRACE("button caption");
        wxRect r = button->GetScreenRect();
        r.Deflate(8, 6);
        EXPECT_NEAR(testing::screenInkWidth(r), testing::referenceInkWidth(inherited.face, inherited.height, 0, inherited.text), 1);
    }
    frame->Destroy();
    testing::pumpFor(50ms);
}

TEST(KitFont, SameAttributesShareOneFont) {
    EXPECT_EQ(&kitFont({"Arial", 12}), &kitFont({"Arial", 12}));
    EXPECT_NE(&kitFont({"Arial", 12}), &kitFont({"Arial", 12, 0, true}));
    EXPECT_TRUE(kitFont({"Arial", 12, 0, true}).GetUnderlined());
}

}  // namespace
}  // namespace korvalin::platform
