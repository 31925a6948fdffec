// The test dialog as a user drives it: real key presses and mouse clicks on the real
// controls, with the table, the ports and the scale behind fakes.
#include "weighing/wx/test_dialog.h"

#include <deque>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <atk/atk.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "platform/cp1252_literal.h"
#include "platform/wx/fenced_boxes.h"
#include "platform/wx/fonts.h"
#include "platform/wx/wx_services.h"
#include "support/fakes.h"
#include "support/sample_scale.h"
#include "support/wx/glyph_ink.h"
#include "support/wx/gui_driver.h"
#include "support/wx/window_place.h"
#include "support/wx/x11_probe.h"

namespace korvalin::weighing {
namespace {

using namespace std::chrono_literals;
using namespace korvalin::literals;
using korvalin::testing::FakeServices;
using korvalin::testing::pumpFor;
using korvalin::testing::pumpUntil;
using korvalin::testing::shownTopLevel;
using korvalin::testing::ShownBox;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string marca(std::string_view name) {
    std::string s(name);
    s.resize(40, ' ');
    return s;
}

SelectedScale model(double numero, double porta) { return korvalin::testing::sampleScale(numero, porta); }

wxString shown(std::string_view ansi) { return wxString::FromUTF8(text::cp1252ToUtf8(ansi)); }

// The table, the machine's ports and a scale that answers from a script.
struct World {
    // The second name holds a byte that has no character in Windows-1252: its text in the
    // control does not lead back to it.
    std::vector<std::string> marcas = {marca("ALFA"), marca("BALAN\x81" "A"), marca("BETA")};
    std::vector<std::string> seeks;
    std::string onAnAbsentPort;  // the MARCA of a model whose port the machine lacks
    std::deque<std::string> replies = {"12345"};
    int readings = 0;

    TestDialogServices services() {
        TestDialogServices s;
        s.catalog.listMarcas = [this] { return marcas; };
        s.catalog.GETNUMBEROFSERIALPORTS = [] { return std::vector<std::string>{"COM1", "COM3"}; };
        s.catalog.seekMarca = [this](std::string_view key) -> std::optional<SelectedScale> {
            seeks.emplace_back(key);
            if (key == onAnAbsentPort) return model(2, 7);
            if (key == marcas[2]) return model(4, 3);
            return model(1, 1);
        };
        s.roads.OS_ISWTSCLIENT = [] { return false; };
        s.roads.BUSCA_PESO_DIRETO = [this](WeighingRun&, auto&&...) {
            ++readings;
            std::string r = replies.front();
            if (replies.size() > 1) replies.pop_front();
            return r;
        };
        s.roads.replyRule = [](WeighingRun& run) { run.VPESO = text::numericValue(run.CPESO); };
        return s;
    }
};

class TestDialogWindow : public ::testing::Test {
protected:
    FakeServices fx;
    World world;
    TestDialog* dialog = nullptr;
    wxUIActionSimulator sim;

    void open() {
        dialog = new TestDialog(nullptr, world.services());
        dialog->Show();
        ASSERT_TRUE(pumpUntil([&] { return dialog->IsShownOnScreen(); }));
        pumpFor(300ms);
    }
    void TearDown() override {
        if (dialog) dialog->Destroy();
        pumpFor(50ms);
    }
    void key(int code, int modifiers = wxMOD_NONE) {
        sim.Char(code, modifiers);
        pumpFor(150ms);
    }
    void click(wxWindow* w) {
        sim.MouseMove(w->GetScreenPosition() + w->GetSize() / 2);
        pumpFor(50ms);
        sim.MouseClick();
        pumpFor(150ms);
    }
    wxWindow* focus() const { return wxWindow::FindFocus(); }
};

TEST_F(TestDialogWindow, OpensWithTheLayoutOfTheSystem) {
    open();
    EXPECT_EQ(dialog->GetTitle(), "Busca de Peso Eletronico");
    EXPECT_EQ(dialog->GetClientSize(), wxSize(530, 235));
    EXPECT_FALSE(dialog->HasFlag(wxRESIZE_BORDER));
    EXPECT_FALSE(dialog->HasFlag(wxMAXIMIZE_BOX));
    EXPECT_FALSE(dialog->HasFlag(wxMINIMIZE_BOX));
    EXPECT_TRUE(dialog->GetIcon().IsOk());

    struct Expected {
        const char* name;
        wxPoint pos;
        wxSize size;  // 0 for a label sized to its text
        const char* text;
        const char* tooltip;
        int fontPixels;
    };
    const Expected controls[] = {
        {"grpConfiguracao", {5, 5}, {515, 145}, "Busca de Peso Eletronico", nullptr, 12},
        {"LMEDROVA", {15, 40}, {0, 0}, "Escolha o Modelo de Medrova.:", nullptr, 12},
        {"LPESO", {15, 90}, {0, 0}, "Peso.:", nullptr, 28},
        {"oMEDROVA", {200, 40}, {300, 22}, nullptr,
         "Escolha a Medrova Que Deseja Realizar os Teste de busca de Peso", 12},
        {"OPESO", {100, 80}, {150, 40}, "     0,0", "Informe o Peso Bruto", 28},
        {"btnPeso", {300, 80}, {200, 38}, "&Busca Peso", "Clique Aqui para Buscar Peso Eletronico", 28},
        {nullptr, {420, 160}, {100, 38}, "Fe&char", "Sair do Modulo e Voltar aos Menus", 12},
    };
    // Creation order is the tab order.
    const wxWindowList& children = dialog->GetChildren();
    ASSERT_EQ(children.size(), 7u);
    int i = 0;
    for (wxWindow* w : children) {
        const Expected& e = controls[i++];
        SCOPED_TRACE(e.name ? e.name : "close button");
        if (e.name) {
            EXPECT_EQ(w->GetName(), e.name);
        }
        EXPECT_EQ(w->GetPosition(), e.pos);
        if (e.size.x) {
            EXPECT_EQ(w->GetSize(), e.size);
        } else {
            wxSize text = w->GetTextExtent(w->GetLabel());
            EXPECT_EQ(w->GetSize(), wxSize(text.x + 2, text.y));
        }
        if (e.text) {
            auto* t = dynamic_cast<wxTextCtrl*>(w);
            EXPECT_EQ(t ? t->GetValue() : w->GetLabel(), e.text);
        }
        if (e.tooltip) {
            EXPECT_EQ(w->GetToolTipText(), e.tooltip);
        }
        EXPECT_EQ(w->GetFont(), platform::kitFont({"Arial", e.fontPixels}));
    }

    EXPECT_FALSE(dialog->weighButton()->IsEnabled());
    EXPECT_FALSE(dialog->weightField()->IsEnabled());
    EXPECT_TRUE(dialog->weightField()->HasFlag(wxTE_RIGHT));
    EXPECT_TRUE(dialog->closeButton()->GetBitmap().IsOk());

    ModelList* list = dialog->modelList();
    EXPECT_EQ(list->GetValue(), wxString(40, ' '));
    ASSERT_EQ(list->GetCount(), 3u);
    for (unsigned k = 0; k < 3; ++k) EXPECT_EQ(list->GetString(k), shown(world.marcas[k]));
    EXPECT_EQ(focus(), list);
    EXPECT_THAT(world.seeks, IsEmpty());
}

// The first opening of a run, before the window manager has told the size of its
// borders, has the size and place of every later one.
TEST_F(TestDialogWindow, EveryOpeningHasItsClientSizeAndIsCentred) {
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        open();
        korvalin::testing::WindowPlace place = korvalin::testing::settledPlace(dialog);
        dialog->Destroy();
        dialog = nullptr;
        pumpFor(50ms);
        EXPECT_EQ(place.client, wxSize(530, 235));
        EXPECT_TRUE(korvalin::testing::centredOnScreen(place.frame))
            << "frame at " << place.frame.x << "," << place.frame.y << " size " << place.frame.width << "x" << place.frame.height;
    }
}

// "Peso.:" at 28 pixels has a capital P of about 20 pixels, not the 17 of a font whose
// whole line fits 28 pixels.
TEST_F(TestDialogWindow, LabelsAreDrawnAtTheCharacterHeightsOfTheSystem) {
    open();
    const std::pair<const char*, int> labels[] = {{"LPESO", 28}, {"LMEDROVA", 12}};
    for (auto [name, height] : labels) {
        SCOPED_TRACE(name);
        wxWindow* label = wxWindow::FindWindowByName(name, dialog);
        ASSERT_TRUE(label);
        int drawn = korvalin::testing::screenInkHeight(label->GetScreenRect());
        int expected = korvalin::testing::referenceInkHeight("Arial", height, 0, label->GetLabel().utf8_string());
        EXPECT_NEAR(drawn, expected, 1);
    }
}

TEST_F(TestDialogWindow, ArrowKeysPickEveryItemReachedWithItsStoredBytes) {
    open();
    key(WXK_DOWN);
    key(WXK_DOWN);
    key(WXK_DOWN);
    EXPECT_THAT(world.seeks, ElementsAre(world.marcas[0], world.marcas[1], world.marcas[2]));
    EXPECT_EQ(dialog->state().WMEDROVA, world.marcas[2]);
    EXPECT_EQ(dialog->state().scale.VNUMERO, 4);
    EXPECT_TRUE(dialog->weighButton()->IsEnabled());
    EXPECT_THAT(fx.boxes.shown, IsEmpty());

    key(WXK_UP);
    EXPECT_EQ(world.seeks.back(), world.marcas[1]);
    EXPECT_EQ(dialog->state().WMEDROVA, std::string(world.marcas[1]));
}

TEST_F(TestDialogWindow, PickInTheDroppedListRunsTheSelection) {
    open();
    key(WXK_DOWN, wxMOD_ALT);  // drops the list
    key(WXK_DOWN);
    key(WXK_DOWN);
    key(WXK_RETURN);
    EXPECT_THAT(world.seeks, ElementsAre(world.marcas[0], world.marcas[1]));
    EXPECT_EQ(dialog->modelList()->GetSelection(), 1);
    EXPECT_FALSE(dialog->modelList()->IsPopupShown());
    EXPECT_TRUE(dialog->weighButton()->IsEnabled());
}

// A table of many models: the names as the table holds them, 40 characters.
std::vector<std::string> manyMarcas(int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(marca("MODELO " + std::to_string(10000 + i)));
    return out;
}

wxDataViewCtrl* droppedList(TestDialog& d) { return dynamic_cast<wxDataViewCtrl*>(d.modelList()->dropDown()); }

// The rows of the dropped list wholly in view, the first and the last.
std::pair<int, int> rowsInView(wxDataViewCtrl& list, int count) {
    const int height = list.GetClientSize().y;
    int first = -1, last = -1;
    for (int row = 0; row < count; ++row) {
        wxRect r = list.GetItemRect(wxDataViewItem(wxUIntToPtr(row + 1)));
        if (r.height > 0 && r.y >= 0 && r.GetBottom() < height) {
            if (first < 0) first = row;
            last = row;
        }
    }
    return {first, last};
}

// The dropped list shows 20 items at a time and scrolls; a shorter list shows all its
// items and no more room.
TEST_F(TestDialogWindow, TheDroppedListShowsTwentyItemsAtATime) {
    struct Case {
        int models;
        int rowsShown;
    };
    for (Case c : {Case{10000, 20}, Case{21, 20}, Case{3, 3}}) {
        SCOPED_TRACE(c.models);
        world.marcas = manyMarcas(c.models);
        open();
        key(WXK_DOWN, wxMOD_ALT);
        wxDataViewCtrl* list = droppedList(*dialog);
        ASSERT_TRUE(pumpUntil([&] { return list->IsShownOnScreen(); }));
        pumpFor(100ms);
        auto [first, last] = rowsInView(*list, std::min(c.models, 40));
        EXPECT_EQ(first, 0);
        EXPECT_EQ(last, c.rowsShown - 1);
        // Not a pixel more than the rows: the next row would begin at the bottom edge.
        int pitch = list->GetItemRect(wxDataViewItem(wxUIntToPtr(2))).y - list->GetItemRect(wxDataViewItem(wxUIntToPtr(1))).y;
        EXPECT_EQ(list->GetClientSize().y, c.rowsShown * pitch);
        EXPECT_EQ(list->GetSize().x, dialog->modelList()->GetSize().x);

        key(WXK_END);  // the last of 10,000 comes into view
        key(WXK_RETURN);
        EXPECT_FALSE(dialog->modelList()->IsPopupShown());
        EXPECT_EQ(dialog->modelList()->GetSelection(), c.models - 1);
        EXPECT_EQ(dialog->state().WMEDROVA, world.marcas.back());
        dialog->Destroy();
        dialog = nullptr;
        pumpFor(50ms);
        world.seeks.clear();
    }
}

// In the dropped list each key that moves the highlight makes the item it reaches the
// current one and runs the model selection for it, as in the closed list; Enter and Esc
// close the list.
TEST_F(TestDialogWindow, KeysInTheDroppedListPickEveryItemReached) {
    world.marcas = manyMarcas(100);
    open();
    key(WXK_DOWN);  // item 0 is current
    ASSERT_EQ(world.seeks.size(), 1u);
    struct Case {
        std::vector<int> keys;
        std::vector<int> reached;  // the items picked, in order
    };
    const Case cases[] = {
        {{WXK_DOWN, WXK_DOWN, WXK_RETURN}, {1, 2}},
        {{WXK_PAGEDOWN, WXK_ESCAPE}, {21}},
        {{WXK_END, WXK_UP, WXK_RETURN}, {99, 98}},
        {{WXK_HOME, WXK_UP, WXK_RETURN}, {0}},  // nothing above the first item
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        world.seeks.clear();
        key(WXK_DOWN, wxMOD_ALT);
        ASSERT_TRUE(dialog->modelList()->IsPopupShown());
        for (int k : c.keys) key(k);
        EXPECT_FALSE(dialog->modelList()->IsPopupShown());
        EXPECT_TRUE(dialog->IsShown());
        std::vector<std::string> expected;
        for (int item : c.reached) expected.push_back(world.marcas[item]);
        EXPECT_EQ(world.seeks, expected);
        EXPECT_EQ(dialog->modelList()->GetSelection(), c.reached.back());
        EXPECT_EQ(dialog->modelList()->GetValue(), shown(world.marcas[c.reached.back()]));
        EXPECT_EQ(dialog->state().WMEDROVA, world.marcas[c.reached.back()]);
    }
    // Closed again, the arrows step from the item picked last, Page Down a page on.
    world.seeks.clear();
    key(WXK_DOWN);
    key(WXK_PAGEDOWN);
    key(WXK_PAGEUP);
    EXPECT_THAT(world.seeks, ElementsAre(world.marcas[1], world.marcas[20], world.marcas[1]));
}

// A selection reached in the dropped list that shows a message: the box is the user's
// to answer with a key, and the dialog goes on afterwards.
TEST_F(TestDialogWindow, AMessageOfASelectionReachedInTheDroppedListTakesTheUsersKey) {
    platform::WxMessageBoxes kit;
    platform::FencedMessageBoxes boxes(kit);
    platform::Services withBoxes = platform::services();
    withBoxes.boxes = &boxes;
    platform::Services before = platform::install(withBoxes);
    world.onAnAbsentPort = world.marcas[1];
    open();
    key(WXK_DOWN, wxMOD_ALT);
    key(WXK_DOWN);  // item 0, no message
    bool boxActive = false, answered = false;
    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (long box : korvalin::testing::windowsTitled("Aviso do sistema")) {
            if (!korvalin::testing::isViewable(box) || korvalin::testing::activeWindow() != box) continue;
            watch.Stop();
            boxActive = true;
            (void)!std::system("xdotool key Return >/dev/null 2>&1");
            answered = pumpUntil([&] { return !korvalin::testing::isViewable(box); }, 2000ms);
            return;
        }
    });
    watch.Start(50);
    key(WXK_DOWN);  // item 1, whose port is absent: the stop box
    pumpUntil([&] { return answered; }, 3000ms);
    watch.Stop();
    platform::install(before);
    EXPECT_TRUE(boxActive) << "the box did not come up active";
    EXPECT_TRUE(answered) << "Enter did not answer the box";
    EXPECT_THAT(world.seeks, ElementsAre(world.marcas[0], world.marcas[1]));
    EXPECT_EQ(dialog->state().scale.VPORTA, 7);
    // The dialog takes keys again: the list, dropped anew, steps on.
    if (dialog->modelList()->IsPopupShown()) key(WXK_ESCAPE);
    key(WXK_DOWN, wxMOD_ALT);
    key(WXK_DOWN);
    key(WXK_RETURN);
    EXPECT_EQ(world.seeks.back(), world.marcas[2]);
    EXPECT_TRUE(dialog->weighButton()->IsEnabled());
}

// A click on the arrow drops the list, a click on an item picks it.
TEST_F(TestDialogWindow, AClickInTheDroppedListPicksTheItem) {
    open();
    ModelList* field = dialog->modelList();
    sim.MouseMove(field->GetScreenPosition() + wxPoint(field->GetSize().x - 8, field->GetSize().y / 2));
    pumpFor(50ms);
    sim.MouseClick();
    pumpFor(200ms);
    ASSERT_TRUE(field->IsPopupShown());
    wxDataViewCtrl* list = droppedList(*dialog);
    ASSERT_TRUE(pumpUntil([&] { return list->IsShownOnScreen(); }));
    pumpFor(100ms);
    wxRect row = list->GetItemRect(wxDataViewItem(wxUIntToPtr(3)));  // the third item
    sim.MouseMove(list->ClientToScreen(row.GetPosition() + wxPoint(20, row.height / 2)));
    pumpFor(50ms);
    sim.MouseClick();
    pumpFor(200ms);
    EXPECT_FALSE(dialog->modelList()->IsPopupShown());
    EXPECT_THAT(world.seeks, ElementsAre(world.marcas[2]));
    EXPECT_EQ(dialog->state().scale.VNUMERO, 4);
    EXPECT_TRUE(dialog->weighButton()->IsEnabled());
}

// What assistive technology reads: each item of the dropped list, by its text.
TEST_F(TestDialogWindow, TheDroppedListsItemsAreReadByAssistiveTechnology) {
    world.marcas = manyMarcas(10000);
    open();
    key(WXK_DOWN, wxMOD_ALT);
    auto* list = droppedList(*dialog);
    ASSERT_TRUE(pumpUntil([&] { return list->IsShownOnScreen(); }));
    pumpFor(100ms);
    AtkObject* table = gtk_widget_get_accessible(static_cast<wxDataViewCtrl*>(list)->GtkGetTreeView());
    ASSERT_TRUE(ATK_IS_TABLE(table));
    EXPECT_EQ(atk_table_get_n_rows(ATK_TABLE(table)), 10000);
    for (int row : {0, 1, 19}) {
        AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), row, 0);
        ASSERT_TRUE(cell);
        EXPECT_EQ(wxString::FromUTF8(atk_object_get_name(cell)), shown(world.marcas[row])) << row;
        g_object_unref(cell);
    }
    key(WXK_ESCAPE);
}

TEST_F(TestDialogWindow, TypingSelectsNothingAndEnterMovesOnLikeTab) {
    open();
    dialog->modelList()->SelectAll();
    sim.Text("ALFA");
    pumpFor(150ms);
    key(WXK_RETURN);
    EXPECT_THAT(world.seeks, IsEmpty());
    EXPECT_FALSE(dialog->weighButton()->IsEnabled());
    EXPECT_TRUE(dialog->IsShown());
    // The weigh button is off, so the focus goes on to the close button.
    EXPECT_EQ(focus(), dialog->closeButton());

    dialog->modelList()->SetFocus();
    pumpFor(100ms);
    key(WXK_DOWN);
    key(WXK_RETURN);
    EXPECT_EQ(focus(), dialog->weighButton());
    EXPECT_TRUE(dialog->IsShown());
}

TEST_F(TestDialogWindow, TabSkipsTheWeightFieldAndTheDisabledButton) {
    open();
    key(WXK_TAB);
    EXPECT_EQ(focus(), dialog->closeButton());
    key(WXK_TAB, wxMOD_SHIFT);
    EXPECT_EQ(focus(), dialog->modelList());
    key(WXK_DOWN);  // a complete model: the weigh button is a tab stop now
    key(WXK_TAB);
    EXPECT_EQ(focus(), dialog->weighButton());
    key(WXK_TAB);
    EXPECT_EQ(focus(), dialog->closeButton());
}

// On a button the left and up arrows go back through the tab stops, right and down
// forward, wrapping round; the disabled weight field is never a stop.
TEST_F(TestDialogWindow, ArrowKeysOnAButtonMoveTheFocusThroughTheTabStops) {
    open();
    key(WXK_DOWN);  // a complete model: the weigh button is a stop
    ASSERT_TRUE(dialog->weighButton()->IsEnabled());
    wxWindow* list = dialog->modelList();
    wxWindow* weigh = dialog->weighButton();
    wxWindow* close = dialog->closeButton();
    struct Case {
        wxWindow* from;
        int key;
        wxWindow* to;
    };
    const Case cases[] = {
        {weigh, WXK_LEFT, list},  {weigh, WXK_UP, list},   {weigh, WXK_RIGHT, close}, {weigh, WXK_DOWN, close},
        {close, WXK_LEFT, weigh}, {close, WXK_UP, weigh},  {close, WXK_RIGHT, list},  {close, WXK_DOWN, list},
    };
    for (const Case& c : cases) {
        c.from->SetFocus();
        ASSERT_TRUE(pumpUntil([&] { return focus() == c.from; }));
        pumpFor(50ms);
        key(c.key);
        EXPECT_EQ(focus(), c.to) << "from " << c.from->GetLabel() << " with key " << c.key;
    }
    EXPECT_EQ(world.readings, 0) << "no arrow presses a button";
    EXPECT_TRUE(dialog->IsShown());

    // With the weigh button off, the close button's neighbours are the model list.
    dialog->state().BTNPESO.Disable();
    for (int k : {WXK_LEFT, WXK_RIGHT}) {
        close->SetFocus();
        ASSERT_TRUE(pumpUntil([&] { return focus() == close; }));
        key(k);
        EXPECT_EQ(focus(), list) << k;
    }
}

TEST_F(TestDialogWindow, ClickOnTheWeighButtonShowsTheWeight) {
    open();
    key(WXK_DOWN);
    click(dialog->weighButton());
    EXPECT_EQ(world.readings, 1);
    EXPECT_EQ(dialog->weightField()->GetValue(), " 1.234,5");
    EXPECT_DOUBLE_EQ(dialog->state().OPESO.WPESO, 1234.5);
    ASSERT_EQ(fx.busyWindows.windows.size(), 1u);
    EXPECT_FALSE(fx.busyWindows.windows[0]->open);
    EXPECT_TRUE(dialog->weighButton()->IsEnabled());  // a run leaves the button on
}

// A click, a pick and a close that reach the dialog while a box of the run is open.
TEST_F(TestDialogWindow, ARunIsNeitherRepeatedNorChangedNorClosedUnderItsFeet) {
    world.replies = {"SEM_SINAL", "12345"};
    fx.boxes.answers = {true};
    open();
    key(WXK_DOWN);  // ALFA, model 1
    ASSERT_TRUE(dialog->weighButton()->IsEnabled());

    bool insideBox = false;
    fx.boxes.onShow = [&](const ShownBox&) {
        insideBox = true;
        click(dialog->weighButton());
        dialog->modelList()->SetFocus();
        pumpFor(100ms);
        key(WXK_DOWN);
        click(dialog->closeButton());
        insideBox = false;
    };
    click(dialog->weighButton());

    EXPECT_EQ(fx.boxes.shown.size(), 1u);
    EXPECT_EQ(world.readings, 2);
    EXPECT_EQ(fx.busyWindows.windows.size(), 1u);
    EXPECT_THAT(world.seeks, ElementsAre(world.marcas[0]));
    EXPECT_EQ(dialog->state().scale.VNUMERO, 1);
    EXPECT_EQ(dialog->modelList()->GetSelection(), 0);
    EXPECT_EQ(dialog->weightField()->GetValue(), " 1.234,5");
    // The close asked for during the run comes once the run is over.
    EXPECT_TRUE(pumpUntil([&] { return !dialog->IsShown(); }));
    EXPECT_FALSE(insideBox);
}

TEST_F(TestDialogWindow, CloseButtonClosesTheDialog) {
    open();
    click(dialog->closeButton());
    EXPECT_TRUE(pumpUntil([&] { return !dialog->IsShown(); }));
}

// INICIA_TESTE runs the dialog modally; `script` drives it from inside its message loop.
void runModal(World& world, std::function<void(TestDialog&)> script) {
    bool ran = false;
    wxTheApp->CallAfter([&] {
        TestDialog* d = shownTopLevel<TestDialog>();
        ASSERT_TRUE(d);
        pumpFor(300ms);
        script(*d);
        ran = true;
        // Never leave the test hanging in the modal loop.
        if (pumpUntil([&] { return !d->IsModal(); }, 3000ms)) return;
        ADD_FAILURE() << "the dialog did not close";
        d->EndModal(wxID_CANCEL);
    });
    INICIA_TESTE(world.services());
    EXPECT_TRUE(ran);
}

TEST(TestDialogModal, EscClosesFirstTheDroppedListThenTheDialog) {
    FakeServices fx;
    World world;
    wxUIActionSimulator sim;
    runModal(world, [&](TestDialog& d) {
        sim.Char(WXK_DOWN, wxMOD_ALT);
        pumpFor(300ms);
        sim.Char(WXK_ESCAPE);
        pumpFor(300ms);
        EXPECT_TRUE(d.IsModal());  // only the list closed
        sim.Char(WXK_ESCAPE);
    });
}

TEST(TestDialogModal, EveryOpeningStartsAfresh) {
    FakeServices fx;
    World world;
    wxUIActionSimulator sim;
    runModal(world, [&](TestDialog& d) {
        sim.Char(WXK_DOWN);
        pumpFor(150ms);
        d.state().OPESO.SetText(12);
        EXPECT_TRUE(d.weighButton()->IsEnabled());
        sim.Char(WXK_ESCAPE);
    });
    runModal(world, [&](TestDialog& d) {
        EXPECT_EQ(d.state().scale.VNUMERO, 0);
        EXPECT_EQ(d.state().scale.VENVIA1, std::string(20, ' '));
        EXPECT_EQ(d.state().WMEDROVA, std::string(40, ' '));
        EXPECT_EQ(d.weightField()->GetValue(), "     0,0");
        EXPECT_FALSE(d.weighButton()->IsEnabled());
        d.Close();
    });
}

}  // namespace
}  // namespace korvalin::weighing
