// The registry dialog on a real scale table, driven by real key and mouse events.
#include "registry/wx/registry_dialog.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcscreen.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "platform/cp1252_literal.h"
#include "platform/table/table.h"
#include "platform/text.h"
#include "platform/wx/fonts.h"
#include "registry/scale_record.h"
#include "registry/scale_table.h"
#include "support/fakes.h"
#include "support/temp_folder.h"
#include "support/wx/gui_driver.h"
#include "support/wx/kit_warnings.h"
#include "support/wx/window_place.h"

namespace korvalin::registry {
namespace {

namespace fs = std::filesystem;
namespace table = platform::table;
using namespace korvalin::literals;
using std::chrono::milliseconds;
using testing::pumpFor;
using testing::pumpUntil;

// The open dialog as a test sees it.
struct OpenDialog {
    // run fills dialog and grid once the dialog is on screen. sim sends events through the window
    // system rather than calling handlers directly.
    wxDialog* dialog = nullptr;
    wxGrid* grid = nullptr;
    wxUIActionSimulator sim;

    // IsModal stays true from ShowModal until EndModal, so it tells whether PESQ_MDV's dialog is
    // still running.
    bool open() const { return dialog->IsModal(); }
    bool editing() const { return grid->IsCellEditControlShown(); }
    // GetCellEditor returns a counted reference that DecRef gives back. The control stays owned by
    // the grid. The result is null unless the editor's control is a wxTextCtrl, and it is only
    // meaningful once an edit has been started.
    wxTextCtrl* editor() const {
        wxGridCellEditor* e = grid->GetCellEditor(grid->GetGridCursorRow(), grid->GetGridCursorCol());
        auto* t = dynamic_cast<wxTextCtrl*>(e->GetControl());
        e->DecRef();
        return t;
    }
    // Columns are found by their label, the stored field name. column gives -1 when no label
    // matches.
    wxString cell(int row, const char* field) const { return grid->GetCellValue(row, column(field)); }
    int column(const char* field) const {
        for (int c = 0; c < grid->GetNumberCols(); ++c)
            if (grid->GetColLabelValue(c) == field) return c;
        return -1;
    }
    // Each key is followed by 60 ms of event processing, so its effect is visible to the next
    // assertion.
    void key(int keycode, int modifiers = wxMOD_NONE) {
        sim.Char(keycode, modifiers);
        pumpFor(milliseconds(60));
    }
};

class RegistryDialog : public ::testing::Test {
protected:
    testing::TempFolder tmp;
    testing::CurrentFolder here{tmp.path()};
    testing::FakeServices fx;

    // Each test gets a fresh copy of the shipped table from the source tree, opened by ABRE_DBF,
    // so record counts and numbers start from the shipped contents.
    void SetUp() override {
        fs::copy_file(fs::path(KORVALIN_SOURCE_DIR) / "resources" / "MEDROVA.DBF", "MEDROVA.DBF");
        ABRE_DBF();
    }
    void TearDown() override { table::closeAll(); }

    // Runs PESQ_MDV; the script runs inside the dialog's modal loop once the grid has
    // the focus. A dialog that the script leaves open is ended afterwards.
    void run(const std::function<void(OpenDialog&)>& script) {
        // CallAfter queues the script before PESQ_MDV("C") enters the dialog's modal loop, which
        // then runs it. ran is set before the dialog check, so ASSERT_TRUE(ran) shows that the
        // callback ran, not that the dialog was found.
        bool ran = false;
        wxTheApp->CallAfter([&] {
            OpenDialog d;
            pumpUntil([&] {
                d.dialog = dynamic_cast<wxDialog*>(wxWindow::FindWindowByName("ODLG"));
                return d.dialog && d.dialog->IsShownOnScreen() && wxWindow::FindFocus();
            });
            ran = true;
            if (!d.dialog) return;
            d.grid = dynamic_cast<wxGrid*>(wxWindow::FindWindowByName("Browse_1", d.dialog));
            // A further 150 ms lets the first layout and focus events finish before the script
            // sends keys.
            pumpFor(milliseconds(150));
            script(d);
            // Ending the dialog here lets PESQ_MDV return, so the test does not hang in the modal
            // loop.
            if (d.dialog->IsModal()) d.dialog->EndModal(wxID_CANCEL);
        });
        PESQ_MDV("C");
        ASSERT_TRUE(ran);
    }

    // This relies on MEDROVA being open, as SetUp arranges; the pointer from select is
    // dereferenced without a check.
    table::WorkArea& area() { return *table::select("MEDROVA"); }
};


// Runs a command (xdotool) to its end while the window kit goes on reading events: xdotool
// maps a character that the keyboard lacks onto a spare key only while it runs, so the
// kit must read that key meanwhile; and nothing it sends is left over for a later test.
bool runWhilePumping(const std::string& command) {
    // std::system blocks, so it runs on a worker thread while this thread keeps handling events.
    // pumpUntil gives up after 10 s, but join still waits for the command. The last 150 ms drains
    // what the command sent. The result is true only for exit status 0.
    std::atomic<bool> done{false};
    int rc = -1;
    std::thread worker([&] {
        rc = std::system(command.c_str());
        done = true;
    });
    pumpUntil([&] { return done.load(); }, milliseconds(10000));
    worker.join();
    pumpFor(milliseconds(150));
    return rc == 0;
}

// MARCA is stored padded to its width, so trailing blanks are cut before comparing.
std::string marcaOf(table::WorkArea& a) { return text::trimmedRight(a.text("MARCA")); }

// The row that shows a record with this NUMERO.
int rowOfNumber(OpenDialog& d, int numero) {
    // The cell must equal the number printed with "%d" exactly; -1 means no row shows it.
    for (int r = 0; r < d.grid->GetNumberRows(); ++r)
        if (d.cell(r, "NUMERO") == wxString::Format("%d", numero)) return r;
    return -1;
}

void clickCell(OpenDialog& d, int row, int col, bool twice = false) {
    // CellToRect gives unscrolled grid coordinates. The cell is scrolled into view first, and
    // CalcScrolledPosition then gives where it lies in the grid window. The point is 5 px from the
    // cell's left edge at half its height. Events are handled after each step, so the pointer has
    // arrived before the click.
    d.grid->MakeCellVisible(row, col);
    pumpFor(milliseconds(50));
    wxRect r = d.grid->CellToRect(row, col);
    wxPoint at = d.grid->GetGridWindow()->ClientToScreen(d.grid->CalcScrolledPosition(r.GetPosition()) + wxPoint(5, r.height / 2));
    d.sim.MouseMove(at);
    pumpFor(milliseconds(50));
    if (twice) d.sim.MouseDblClick();
    else d.sim.MouseClick();
    pumpFor(milliseconds(150));
}

void clickButton(OpenDialog& d, wxWindow* b) {
    // The click goes to the button's centre, in screen coordinates.
    d.sim.MouseMove(b->GetScreenPosition() + wxPoint(b->GetSize().x / 2, b->GetSize().y / 2));
    pumpFor(milliseconds(50));
    d.sim.MouseClick();
    pumpFor(milliseconds(150));
}

wxButton* buttonLabelled(OpenDialog& d, const char* label) {
    // Labels keep their mnemonic ampersand, so callers pass "C&adastrar", not "Cadastrar". nullptr
    // means no such button.
    for (wxWindow* w : d.dialog->GetChildren())
        if (auto* b = dynamic_cast<wxButton*>(w); b && b->GetLabel() == label) return b;
    return nullptr;
}

// The first opening of a run, before the window manager has told the size of its
// borders, lands where every later one does.
TEST_F(RegistryDialog, EveryOpeningHasItsClientSizeAndIsCentred) {
    // The first opening comes before the window manager has reported its border sizes, and the
    // second comes after, so both are checked within one test.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        testing::WindowPlace place;
        run([&](OpenDialog& d) { place = testing::settledPlace(d.dialog); });
        EXPECT_EQ(place.client, wxSize(700, 520));
        EXPECT_TRUE(testing::centredOnScreen(place.frame))
            << "frame at " << place.frame.x << "," << place.frame.y << " size " << place.frame.width << "x" << place.frame.height;
    }
}

TEST_F(RegistryDialog, LooksAsItShould) {
    run([&](OpenDialog& d) {
        EXPECT_EQ(d.dialog->GetTitle(), "Cadastrar / Alterar Medrova");
        EXPECT_EQ(d.dialog->GetClientSize(), wxSize(700, 520));
        wxRect screen(wxPoint(0, 0), wxGetDisplaySize());
        wxPoint centre = d.dialog->GetScreenRect().GetPosition() + d.dialog->GetSize() / 2;
        EXPECT_NEAR(centre.x, screen.width / 2, 20);
        EXPECT_NEAR(centre.y, screen.height / 2, 30);
        EXPECT_TRUE(d.dialog->GetIcon().IsOk());
        // A fixed-size dialog: no resize border and no maximize or minimize box.
        EXPECT_FALSE(d.dialog->HasFlag(wxRESIZE_BORDER) || d.dialog->HasFlag(wxMAXIMIZE_BOX) || d.dialog->HasFlag(wxMINIMIZE_BOX));

        ASSERT_NE(d.grid, nullptr);
        EXPECT_EQ(d.grid->GetPosition(), wxPoint(10, 40));
        EXPECT_EQ(d.grid->GetSize(), wxSize(680, 400));
        const wxFont& font = d.grid->GetDefaultCellFont();
        EXPECT_EQ(font.GetFaceName(), "Courier New");
        EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_NORMAL);
        EXPECT_EQ(font.GetStyle(), wxFONTSTYLE_NORMAL);
        EXPECT_FALSE(font.GetUnderlined() || font.GetStrikethrough());
        EXPECT_EQ(font, platform::kitFont({"Courier New", 15}));

        // One column per field, in the table's order, headed by the stored names.
        table::WorkArea& a = area();
        ASSERT_EQ(d.grid->GetNumberCols(), a.fieldCount());
        for (int c = 0; c < a.fieldCount(); ++c) {
            EXPECT_EQ(d.grid->GetColLabelValue(c), a.field(c).name);
            int h, v;
            d.grid->GetCellAlignment(0, c, &h, &v);
            EXPECT_EQ(h, a.field(c).isNumber() ? wxALIGN_RIGHT : wxALIGN_LEFT) << a.field(c).name;
            EXPECT_FALSE(d.grid->IsReadOnly(0, c));
        }
        // Column widths follow the fields: MARCA is more than three times as wide as NUMERO.
        EXPECT_GT(d.grid->GetColSize(d.column("MARCA")), 3 * d.grid->GetColSize(d.column("NUMERO")));
        EXPECT_GT(d.grid->GetColSize(d.column("ENVIA1")), d.grid->GetColSize(d.column("TOTALBIT")));

        // Every visible record in MARCA order, the first one highlighted and current.
        ASSERT_EQ(d.grid->GetNumberRows(), static_cast<int>(a.visibleCount()));
        // Neighbouring names are compared as Windows-1252 bytes by text::compare, the form the
        // table stores, so the rows must follow MARCA order.
        for (int r = 1; r < d.grid->GetNumberRows(); ++r)
            EXPECT_LE(text::compare(text::utf8ToCp1252(d.cell(r - 1, "MARCA").utf8_string()),
                                    text::utf8ToCp1252(d.cell(r, "MARCA").utf8_string())), 0);
        EXPECT_EQ(d.grid->GetGridCursorRow(), 0);
        EXPECT_EQ(marcaOf(a), d.cell(0, "MARCA").utf8_string());

        // The buttons in creation (and tab) order after the grid.
        struct Expected {
            const char* label;
            wxPoint pos;
            const char* tip;
            bool picture;
        };
        // Fe&char is created first although it sits at the right, so it comes right after the grid
        // in the child list and in Tab order. Only Fe&char carries a bitmap.
        const Expected buttons[] = {{"Fe&char", {590, 450}, "Clique Aqui Para Fechar", true},
                                    {"C&adastrar", {10, 450}, "Clique Aqui Para Cadastrar", false},
                                    {"&Excluir", {120, 450}, "Clique Aqui Para Excluir", false}};
        const wxWindowList& children = d.dialog->GetChildren();
        ASSERT_EQ(children.size(), 4u);
        EXPECT_EQ(children[0], d.grid);
        for (int i = 0; i < 3; ++i) {
            auto* b = dynamic_cast<wxButton*>(children[static_cast<size_t>(i + 1)]);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->GetLabel(), buttons[i].label);
            EXPECT_EQ(b->GetPosition(), buttons[i].pos);
            EXPECT_EQ(b->GetSize(), wxSize(100, 38));
            EXPECT_EQ(b->GetToolTipText(), buttons[i].tip);
            EXPECT_EQ(b->GetBitmap().IsOk(), buttons[i].picture) << buttons[i].label;
            EXPECT_EQ(b->GetFont().GetFaceName(), "Courier New");
        }
        wxWindow* focus = wxWindow::FindFocus();
        EXPECT_TRUE(focus == d.grid || d.grid->IsDescendant(focus)) << "the grid has the focus";
    });
}

// Lower-case c is an ordinary character: it opens the MARCA editor holding "c" and adds nothing.
// Esc drops the edit without closing the dialog or changing the record.
TEST_F(RegistryDialog, SmallCOpensTheEditorHoldingItAndEscCancelsIt) {
    std::size_t before = area().visibleCount();
    std::string first;
    run([&](OpenDialog& d) {
        first = d.cell(0, "MARCA").utf8_string();
        d.key(WXK_RIGHT);
        EXPECT_EQ(d.grid->GetGridCursorCol(), 1);
        d.key('c');
        ASSERT_TRUE(d.editing());
        EXPECT_EQ(d.editor()->GetValue(), "c");
        d.key(WXK_ESCAPE);
        EXPECT_FALSE(d.editing());
        EXPECT_TRUE(d.open()) << "Esc in the editor only cancels the edit";
        EXPECT_EQ(d.cell(0, "MARCA").utf8_string(), first);
    });
    EXPECT_EQ(area().visibleCount(), before);
    area().goTop();
    EXPECT_EQ(marcaOf(area()), first);
}

// A model whose name sorts before the one that CAD_MDV gives.
void addModelSortingFirst(table::WorkArea& a) {
    a.appendBlank();
    a.write("NUMERO", 30);
    a.write("MARCA", "ALFA TESTE");
    a.commit();
    a.unlock();
}

TEST_F(RegistryDialog, CapitalCAddsAModelAndOpensTheEditorOnTheFirstRow) {
    addModelSortingFirst(area());
    std::size_t before = area().visibleCount();
    run([&](OpenDialog& d) {
        ASSERT_EQ(d.cell(0, "MARCA"), "ALFA TESTE");
        d.key(WXK_RIGHT);
        // Shift+C adds a record named "DIGITE AQUI O NOME DA MEDROVA" and also opens an editor
        // holding "C" on row 0. That row is ALFA TESTE here, not the new model, which sorts to row
        // 1.
        d.key('c', wxMOD_SHIFT);
        EXPECT_EQ(area().visibleCount(), before + 1);
        EXPECT_EQ(d.grid->GetNumberRows(), static_cast<int>(before + 1));
        int added = -1;
        for (int r = 0; r < d.grid->GetNumberRows(); ++r)
            if (d.cell(r, "MARCA") == "DIGITE AQUI O NOME DA MEDROVA") added = r;
        ASSERT_EQ(added, 1) << "the new model takes its place in MARCA order";
        // The model with the greatest name in the shipped table is number 23.
        EXPECT_EQ(d.cell(added, "NUMERO"), "24");
        // The editor opens on the first row, which is another model, holding the C.
        ASSERT_TRUE(d.editing());
        EXPECT_EQ(d.grid->GetGridCursorRow(), 0);
        EXPECT_EQ(d.grid->GetGridCursorCol(), 1);
        EXPECT_EQ(d.editor()->GetValue(), "C");
        d.key(WXK_ESCAPE);
        EXPECT_FALSE(d.editing());
        EXPECT_TRUE(d.open());
        EXPECT_EQ(d.cell(0, "MARCA"), "ALFA TESTE");
    });
    area().goTop();
    EXPECT_EQ(marcaOf(area()), "ALFA TESTE") << "left unchanged";
}

// What a user sees after a capital C and a reflexive Enter: the editor had opened on the
// first row holding the C, so Enter stores the C there. With the shipped table that row
// is the new model itself; where another model's name sorts first, that model loses its
// name. A number column holds the C as typed too, and stores its numeric value, 0.
TEST_F(RegistryDialog, ReflexiveEnterAfterCapitalCStoresTheCInTheFirstRow) {
    struct Case {
        const char* what;
        bool otherModelFirst;
        const char* field;
        const char* marcaAfter;
        const char* numeroAfter;
        const char* portaAfter;
    };
    // In the shipped table the new model's name sorts first, so the C lands in the new model's own
    // row. In "shipped table, PORTA" that row keeps its name and NUMERO 24 while PORTA stores 0.
    // In "another model first, NUMERO" ALFA TESTE's NUMERO becomes 0 and its name stays.
    const Case cases[] = {
        {"shipped table, MARCA", false, "MARCA", "C", "24", "1"},
        {"another model first, MARCA", true, "MARCA", "C", "30", "0"},
        {"another model first, NUMERO", true, "NUMERO", "ALFA TESTE", "0", "0"},
        {"shipped table, PORTA", false, "PORTA", "DIGITE AQUI O NOME DA MEDROVA", "24", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherModelFirst) addModelSortingFirst(area());
        std::size_t before = area().visibleCount();
        run([&](OpenDialog& d) {
            const int column = d.column(c.field);
            // The cursor starts in column 0, so this many Right keys reach the field's column.
            for (int i = 0; i < column; ++i) d.key(WXK_RIGHT);
            d.key('c', wxMOD_SHIFT);
            ASSERT_TRUE(d.editing());
            EXPECT_EQ(d.editor()->GetValue(), "C");
            d.key(WXK_RETURN);
            EXPECT_FALSE(d.editing());
            EXPECT_TRUE(d.open());
            EXPECT_EQ(d.grid->GetGridCursorRow(), 0);
            EXPECT_EQ(d.grid->GetGridCursorCol(), column + 1) << "the highlight moves one column right";
            EXPECT_EQ(d.cell(0, "MARCA"), c.marcaAfter);
            EXPECT_EQ(d.cell(0, "NUMERO").utf8_string(), c.numeroAfter);
            EXPECT_EQ(d.cell(0, "PORTA").utf8_string(), c.portaAfter);
        });
        EXPECT_EQ(area().visibleCount(), before + 1);
        // Only the shipped table with the C typed into MARCA overwrites the new model's
        // placeholder name, so only then does the seek fail.
        const bool newNameKept = c.otherModelFirst || std::string(c.field) != "MARCA";
        EXPECT_EQ(area().seek("DIGITE AQUI O NOME DA MEDROVA"), newNameKept);
        // The table is reset between cases so each starts from the shipped file; the last reset is
        // closed by TearDown.
        table::closeAll();
        fs::remove("MEDROVA.DBF");
        fs::remove("MEDROVA.CDX");
        SetUp();
    }
}

TEST_F(RegistryDialog, ARenamedModelMovesAndTheHighlightFollowsIt) {
    int lastRow = -1;
    run([&](OpenDialog& d) {
        lastRow = d.grid->GetNumberRows() - 1;
        std::string number = d.cell(0, "NUMERO").utf8_string();
        d.key(WXK_RIGHT);
        // The first character opens the editor. Capitals are sent with Shift, and a space as
        // WXK_SPACE.
        for (char ch : std::string("ZZ NOVO")) d.key(ch == ' ' ? int(WXK_SPACE) : int(ch), std::isupper(static_cast<unsigned char>(ch)) ? int(wxMOD_SHIFT) : int(wxMOD_NONE));
        ASSERT_TRUE(d.editing());
        EXPECT_EQ(d.editor()->GetValue(), "ZZ NOVO");
        // After Enter the renamed record sorts last, and the cursor follows it to the last row
        // while moving one column right, to column 2.
        d.key(WXK_RETURN);
        EXPECT_EQ(d.grid->GetGridCursorRow(), lastRow);
        EXPECT_EQ(d.grid->GetGridCursorCol(), 2);
        EXPECT_EQ(d.cell(lastRow, "MARCA"), "ZZ NOVO");
        EXPECT_EQ(d.cell(lastRow, "NUMERO").utf8_string(), number);
        EXPECT_EQ(marcaOf(area()), "ZZ NOVO") << "the highlighted row is the current record";
    });
    table::closeAll();
    // Opening the file afresh with order "1" and going to the bottom shows that the new name
    // reached the table and its index.
    table::WorkArea& again = table::use("MEDROVA");
    again.setOrder("1");
    again.goBottom();
    EXPECT_EQ(marcaOf(again), "ZZ NOVO") << "in the file at once";
}

TEST_F(RegistryDialog, EditorsHoldOnlyWhatTheFieldCanStore) {
    run([&](OpenDialog& d) {
        // NUMERO, 3 digits: letters and a fourth digit are refused.
        d.key('9');
        ASSERT_TRUE(d.editing());
        for (int ch : {'x', '8', '.', '7', '6'}) d.key(ch);
        EXPECT_EQ(d.editor()->GetValue(), "987");
        d.key(WXK_TAB);
        EXPECT_EQ(d.cell(0, "NUMERO"), "987");
        EXPECT_EQ(d.grid->GetGridCursorCol(), 1) << "Tab accepts and moves right too";
        // MARCA: at most its 40 characters.
        d.key('a');
        // 'a' opens the editor and 45 'b's follow, but only 39 fit, so MARCA holds 40 characters.
        for (int i = 0; i < 45; ++i) d.key('b');
        EXPECT_EQ(d.editor()->GetValue().length(), 40u);
        d.key(WXK_RETURN);
        EXPECT_EQ(d.grid->GetCellValue(d.grid->GetGridCursorRow(), 1), "a" + std::string(39, 'b'));
    });
}

// The character that opens the editor goes in as typed, whatever the column; from then
// on a number cell refuses what its field cannot store. What Enter stores is the entry's
// numeric value, so a letter stores 0.
TEST_F(RegistryDialog, ThePrintableCharacterThatOpensTheEditorGoesInAsTyped) {
    struct Case {
        const char* field;
        std::vector<int> keys;  // the first opens the editor
        const char* held;
        const char* stored;
    };
    // After an opening x, the NUMERO editor refuses '5'. Backspace empties it, and a '5' typed
    // next is then taken. In PORTA the third digit is refused, and the space that opens BAUD keeps
    // out the '4'. ENVIA1, a character field, takes both letters.
    const Case cases[] = {
        {"NUMERO", {'x', '5'}, "x", "0"},
        {"NUMERO", {'x', WXK_BACK, '5'}, "5", "5"},
        {"PORTA", {'x'}, "x", "0"},
        {"PORTA", {'7', '3', '9'}, "73", "73"},
        {"WORDBIT", {'-'}, "-", "0"},
        {"BAUD", {' ', '4'}, " ", "0"},
        {"DIVISOR", {'.'}, ".", "0"},
        {"ENVIA1", {'q', 'r'}, "qr", "qr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + static_cast<char>(c.keys[0]));
        run([&](OpenDialog& d) {
            const int column = d.column(c.field);
            ASSERT_GE(column, 0);
            // The cursor is placed directly, without key presses, and given 50 ms to settle.
            d.grid->SetGridCursor(0, column);
            pumpFor(milliseconds(50));
            for (int k : c.keys) d.key(k == ' ' ? int(WXK_SPACE) : k);
            ASSERT_TRUE(d.editing());
            EXPECT_EQ(d.editor()->GetValue(), c.held);
            d.key(WXK_RETURN);
            EXPECT_FALSE(d.editing());
            EXPECT_EQ(d.cell(0, c.field), c.stored);
        });
    }
}

TEST_F(RegistryDialog, CharactersOutsideTheCodePageAreRefused) {
    run([&](OpenDialog& d) {
        d.key(WXK_RIGHT);
        // Typed on the grid, as the keyboard gives them: Ω opens nothing, é opens the editor.
        ASSERT_TRUE(runWhilePumping("xdotool key Greek_OMEGA"));
        pumpFor(milliseconds(200));
        EXPECT_FALSE(d.editing());
        ASSERT_TRUE(runWhilePumping("xdotool key eacute"));
        // Up to 1 s is allowed because the key arrives from the X server rather than from the
        // simulator.
        ASSERT_TRUE(pumpUntil([&] { return d.editing(); }, milliseconds(1000)));
        EXPECT_EQ(d.editor()->GetValue(), wxString::FromUTF8("é"));
        d.key(WXK_ESCAPE);
        d.key('x');
        ASSERT_TRUE(d.editing());
        // As an input method or a paste puts them in, one by one.
        for (const char* ch : {"ç", "ã", "€", "Ω", "é"}) {
            // WriteText inserts as an input method or a paste would. The editor keeps ç, ã, € and
            // é and drops Ω, so the stored value is exactly "xçã€é".
            d.editor()->WriteText(wxString::FromUTF8(ch));
            pumpFor(milliseconds(20));
        }
        EXPECT_EQ(d.editor()->GetValue(), wxString::FromUTF8("xçã€é"));
        d.key(WXK_RETURN);
    });
    // The seek uses the Windows-1252 form of the name, which is how MARCA is stored.
    EXPECT_TRUE(area().seek(std::string("xçã€é"_w)));
}

TEST_F(RegistryDialog, TypedIntoTheEditorACapitalCAddsNothing) {
    std::size_t before = area().visibleCount();
    run([&](OpenDialog& d) {
        d.key(WXK_RIGHT);
        // On a grid cell without an editor, Enter opens the editor on the current value. Keys
        // typed into the editor are text, so Shift+C adds no record there, and F1 leaves the edit
        // open.
        d.key(WXK_RETURN);
        ASSERT_TRUE(d.editing()) << "Enter opens the editor";
        for (int ch : {'C', 'C'}) d.key(ch, wxMOD_SHIFT);
        d.key(WXK_F1);
        EXPECT_TRUE(d.editing());
        d.key(WXK_ESCAPE);
        EXPECT_TRUE(d.open());
    });
    EXPECT_EQ(area().visibleCount(), before);
}

TEST_F(RegistryDialog, EscClosesTheDialogFromTheGridAndFromEachButton) {
    for (int focusIndex = 0; focusIndex < 4; ++focusIndex) {
        SCOPED_TRACE(focusIndex);
        std::size_t before = area().visibleCount();
        bool closed = false;
        run([&](OpenDialog& d) {
            // Index 0 is the grid, which already has the focus; 1 to 3 are the buttons in creation
            // order.
            wxWindow* target = d.dialog->GetChildren()[static_cast<size_t>(focusIndex)];
            if (focusIndex > 0) target->SetFocus();
            pumpFor(milliseconds(100));
            d.key(WXK_ESCAPE);
            closed = pumpUntil([&] { return !d.open(); }, milliseconds(1000));
        });
        EXPECT_TRUE(closed);
        EXPECT_EQ(area().visibleCount(), before);
    }
}

TEST_F(RegistryDialog, EnterAndSpacePressAFocusedButtonAndNeverCloseTheDialog) {
    std::size_t before = area().visibleCount();
    run([&](OpenDialog& d) {
        wxButton* cadastrar = buttonLabelled(d, "C&adastrar");
        ASSERT_NE(cadastrar, nullptr);
        cadastrar->SetFocus();
        pumpFor(milliseconds(100));
        // Enter and then Space on the focused C&adastrar each add one record, which the pumpUntil
        // waits for. The dialog stays open and the cursor returns to row 0.
        d.key(WXK_RETURN);
        EXPECT_TRUE(pumpUntil([&] { return area().visibleCount() == before + 1; }, milliseconds(1000)));
        d.key(WXK_SPACE);
        EXPECT_TRUE(pumpUntil([&] { return area().visibleCount() == before + 2; }, milliseconds(1000)));
        EXPECT_TRUE(d.open());
        EXPECT_EQ(d.grid->GetNumberRows(), static_cast<int>(before + 2));
        EXPECT_EQ(d.grid->GetGridCursorRow(), 0);

        // Tab walks in creation order: Fe&char comes right after the grid.
        d.grid->SetFocus();
        // With the cursor in the last column, Tab leaves the grid instead of moving to the next
        // cell.
        d.grid->SetGridCursor(0, d.grid->GetNumberCols() - 1);
        pumpFor(milliseconds(100));
        d.key(WXK_TAB);
        EXPECT_EQ(wxWindow::FindFocus(), buttonLabelled(d, "Fe&char"));
        d.key(WXK_TAB);
        EXPECT_EQ(wxWindow::FindFocus(), cadastrar);
        d.key(WXK_TAB);
        EXPECT_EQ(wxWindow::FindFocus(), buttonLabelled(d, "&Excluir"));
        buttonLabelled(d, "Fe&char")->SetFocus();
        pumpFor(milliseconds(100));
        d.key(WXK_RETURN);
        EXPECT_TRUE(pumpUntil([&] { return !d.open(); }, milliseconds(1000))) << "Fe&char pressed by Enter";
    });
}

TEST_F(RegistryDialog, ExcluirDeletesAboveSeventeenAndRefusesTheRest) {
    run([&](OpenDialog& d) {
        wxButton* excluir = buttonLabelled(d, "&Excluir");
        int row17 = rowOfNumber(d, 17);
        // Row 17 must be past row 0, so the highlight's return to row 0 after the refusal can be
        // told apart.
        ASSERT_GT(row17, 0);
        clickCell(d, row17, 1);
        EXPECT_EQ(d.grid->GetGridCursorRow(), row17);
        EXPECT_EQ(area().number("NUMERO").value, 17);
        clickButton(d, excluir);
        ASSERT_EQ(fx.boxes.shown.size(), 1u);
        EXPECT_EQ(fx.boxes.shown[0].kind, testing::BoxKind::Information);
        EXPECT_EQ(fx.boxes.shown[0].text, std::string("O SISTEMA NÃO ACEITA EXCLUIR ESSA MEDROVA"_w));
        EXPECT_EQ(fx.boxes.shown[0].title, "Aviso do Sistema");
        EXPECT_EQ(rowOfNumber(d, 17), row17) << "kept";
        EXPECT_EQ(d.grid->GetGridCursorRow(), 0) << "the first record is highlighted again";

        // Any number above 17 is deleted at once without a question; the box count stays at 1.
        int row18 = rowOfNumber(d, 18);
        ASSERT_GE(row18, 0);
        clickCell(d, row18, 0);
        clickButton(d, excluir);
        EXPECT_EQ(fx.boxes.shown.size(), 1u) << "no question before deleting";
        EXPECT_EQ(rowOfNumber(d, 18), -1);
        EXPECT_EQ(d.grid->GetGridCursorRow(), 0);
        EXPECT_TRUE(d.open());
    });
    table::closeAll();
    std::ifstream f("MEDROVA.DBF", std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(f), {}};
    // The test takes this name to be record 18's in the shipped table; its absence from the raw
    // bytes shows the record was packed out of the file rather than only marked.
    EXPECT_EQ(bytes.find("INDICADOR DIGITOS INVERTIDOS"), std::string::npos) << "packed out of the file";
}

TEST_F(RegistryDialog, PageDownPastTheLastRowAddsNothing) {
    std::size_t before = area().visibleCount();
    run([&](OpenDialog& d) {
        // Four Page Downs and three Downs go past the end of the shipped rows, reaching the last
        // row without appending one.
        for (int i = 0; i < 4; ++i) d.key(WXK_PAGEDOWN);
        for (int i = 0; i < 3; ++i) d.key(WXK_DOWN);
        EXPECT_EQ(d.grid->GetGridCursorRow(), d.grid->GetNumberRows() - 1);
        EXPECT_EQ(d.grid->GetNumberRows(), static_cast<int>(before));
        // The current record follows the cursor, so its NUMERO equals the last row's.
        EXPECT_EQ(area().number("NUMERO").value, std::stod(d.cell(d.grid->GetNumberRows() - 1, "NUMERO").utf8_string()));
    });
    EXPECT_EQ(area().visibleCount(), before);
}

TEST_F(RegistryDialog, F1OpensTheAboutBoxOverTheDialog) {
    int shown = 0;
    bool overDialog = false;
    // The about box is replaced by a counter that checks the active window sits inside the modal
    // dialog. It then runs a modal box of its own, ended by CallAfter, so the dialog's loop must
    // carry on after a nested loop.
    aboutBox() = [&] {
        ++shown;
        wxWindow* active = wxGetActiveWindow();
        auto* d = dynamic_cast<wxDialog*>(wxWindow::FindWindowByName("ODLG"));
        overDialog = d && d->IsModal() && active && wxGetTopLevelParent(active) == d;
        // A modal box of its own, as the about box is; the dialog goes on afterwards.
        wxDialog box(d, wxID_ANY, "about", wxDefaultPosition, wxSize(200, 100));
        box.CallAfter([&box] { box.EndModal(wxID_OK); });
        box.ShowModal();
    };
    run([&](OpenDialog& d) {
        // Pressed and released through the X server before the box opens.
        ASSERT_EQ(std::system("xdotool key F1"), 0);
        EXPECT_TRUE(pumpUntil([&] { return shown == 1; }, milliseconds(1000)));
        EXPECT_TRUE(d.open());
        pumpFor(milliseconds(100));
        // A 'c' after the about box still opens the grid editor, so the grid kept its focus.
        d.key('c');
        EXPECT_TRUE(d.editing()) << "the grid goes on taking keys";
    });
    // The replacement captures this test's locals, so it is removed before they go.
    aboutBox() = nullptr;
    EXPECT_EQ(shown, 1) << "one F1, one about box: the key does not come back after the box's own loop";
    EXPECT_TRUE(overDialog);
}

// GTK moves the hidden children of a scrolled window with it, and complains about each
// one: an editor that has been shown once must not be among them when the grid scrolls.
// The keys come from the X server, as a user's do.
TEST_F(RegistryDialog, ScrollingAfterAnEditPrintsNoKitWarning) {
    run([&](OpenDialog& d) {
        // Only warnings produced during this script count; the earlier ones are skipped by this
        // index.
        const std::size_t warningsBefore = testing::kitWarnings().size();
        auto keys = [&](const char* line) {
            ASSERT_TRUE(runWhilePumping(std::string("xdotool key --delay 120 ") + line));
            pumpFor(milliseconds(150));
        };
        // Opening and cancelling an editor once creates the editor window that must then stay out
        // of the grid's scrolling.
        keys("Return Escape");
        EXPECT_FALSE(d.editing());
        int x0, y0;
        d.grid->GetViewStart(&x0, &y0);
        keys("Next Next");
        int x1, y1;
        d.grid->GetViewStart(&x1, &y1);
        EXPECT_GT(y1, y0) << "the grid scrolled";
        keys("Prior Prior ctrl+End");
        d.grid->GetViewStart(&x1, &y1);
        EXPECT_GT(x1, x0) << "the grid scrolled sideways";
        // An editor shown again after the scrolling lies over its cell.
        keys("x");
        ASSERT_TRUE(d.editing());
        wxRect cell = d.grid->CellToRect(d.grid->GetGridCursorRow(), d.grid->GetGridCursorCol());
        wxPoint cellOnScreen = d.grid->GetGridWindow()->ClientToScreen(d.grid->CalcScrolledPosition(cell.GetPosition()));
        wxRect editorOnScreen = d.editor()->GetScreenRect();
        EXPECT_NEAR(editorOnScreen.x, cellOnScreen.x, 3);
        EXPECT_NEAR(editorOnScreen.y, cellOnScreen.y, 3);
        EXPECT_EQ(d.editor()->GetValue(), "x");
        // Accepted with Enter: the highlight stays in the last column; Tab and Home on.
        keys("Return ctrl+Home Tab");
        keys("Return Tab Tab ctrl+End ctrl+Home Next Prior");
        EXPECT_TRUE(d.open());
        std::vector<std::string> all = testing::kitWarnings();
        std::vector<std::string> made(all.begin() + static_cast<long>(warningsBefore), all.end());
        // The streamed message, and so made.front(), is evaluated only when the expectation fails,
        // that is when made is not empty.
        EXPECT_TRUE(made.empty()) << made.size() << " warnings, the first: " << made.front();
    });
}

// Rows are read from the table as they are drawn; each read puts the record pointer back,
// so scrolling without moving the highlight leaves the highlighted record current.
TEST_F(RegistryDialog, RowsDrawnWhileScrollingLeaveTheHighlightedRecordCurrent) {
    table::WorkArea& a = area();
    // For i below 300, i % 800 is i, so NUMERO runs from 100 to 399 and the names run from "MODELO
    // 1000" to "MODELO 1299". This gives enough rows to scroll far from the highlight.
    for (int i = 0; i < 300; ++i) {
        a.appendBlank();
        a.write("NUMERO", 100 + i % 800);
        a.write("MARCA", "MODELO " + std::to_string(1000 + i));
        a.commit();
        a.unlock();
    }
    run([&](OpenDialog& d) {
        ASSERT_EQ(d.grid->GetNumberRows(), static_cast<int>(a.visibleCount()));
        clickCell(d, 2, 1);
        ASSERT_EQ(d.grid->GetGridCursorRow(), 2);
        const std::string highlighted = marcaOf(a);
        // The mouse wheel scrolls without moving the highlight.
        wxPoint over = d.grid->GetGridWindow()->GetScreenRect().GetPosition() + wxPoint(100, 100);
        // Button 5 is the wheel's downward step; 40 steps 15 ms apart scroll the grid without
        // moving the cursor.
        ASSERT_TRUE(runWhilePumping("xdotool mousemove " + std::to_string(over.x) + " " + std::to_string(over.y) +
                                    " click --repeat 40 --delay 15 5"));
        pumpFor(milliseconds(300));
        // Update paints at once, so rows are read from the table while drawing before the checks.
        d.grid->Update();
        int x, y;
        d.grid->GetViewStart(&x, &y);
        EXPECT_GT(y, 100) << "the grid scrolled far past the first rows";
        EXPECT_EQ(d.grid->GetGridCursorRow(), 2);
        EXPECT_EQ(marcaOf(a), highlighted);
        // Every row shows its own record, in MARCA order.
        const std::vector<std::uint32_t> order = a.visibleRecords();
        for (int r : {0, 150, 300, d.grid->GetNumberRows() - 1}) {
            // Each expected name is read by moving the pointer to that record and then back to
            // order[2], the highlighted one, so the pointer is where the grid expects it when the
            // cell is read.
            a.goTo(order[static_cast<std::size_t>(r)]);
            std::string expected = marcaOf(a);
            a.goTo(order[2]);
            EXPECT_EQ(d.cell(r, "MARCA").utf8_string(), expected) << r;
        }
        EXPECT_EQ(marcaOf(a), highlighted);
    });
}

TEST_F(RegistryDialog, DoubleClickOpensTheEditor) {
    run([&](OpenDialog& d) {
        // A double click on an unselected cell moves the cursor there and opens the editor holding
        // the cell's text.
        clickCell(d, 2, 1, true);
        EXPECT_TRUE(pumpUntil([&] { return d.editing(); }, milliseconds(1000)));
        EXPECT_EQ(d.grid->GetGridCursorRow(), 2);
        EXPECT_EQ(d.editor()->GetValue(), d.cell(2, "MARCA"));
    });
}

TEST_F(RegistryDialog, AnEmptyTableStartsWithNumberOne) {
    table::closeAll();
    fs::remove("MEDROVA.DBF");
    fs::remove("MEDROVA.CDX");
    table::createTable("MEDROVA.DBF", installedLayout());
    ABRE_DBF();
    run([&](OpenDialog& d) {
        // With no rows, Enter and a typed key open no editor, and Excluir only shows one box.
        // C&adastrar then adds the first record, numbered 1.
        EXPECT_EQ(d.grid->GetNumberRows(), 0);
        d.key(WXK_RETURN);
        d.key('x');
        EXPECT_FALSE(d.editing());
        clickButton(d, buttonLabelled(d, "&Excluir"));
        EXPECT_EQ(fx.boxes.shown.size(), 1u);
        clickButton(d, buttonLabelled(d, "C&adastrar"));
        ASSERT_EQ(d.grid->GetNumberRows(), 1);
        EXPECT_EQ(d.cell(0, "NUMERO"), "1");
        EXPECT_EQ(d.cell(0, "MARCA"), "DIGITE AQUI O NOME DA MEDROVA");
        EXPECT_EQ(d.grid->GetGridCursorRow(), 0);
    });
}

}  // namespace
}  // namespace korvalin::registry
