// The registry dialog on a real scale table, driven by real key and mouse events.
#include "registry/wx/registry_dialog.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "platform/table/table.h"
#include "platform/text.h"
#include "registry/scale_table.h"
#include "support/fakes.h"
#include "support/temp_folder.h"
#include "support/wx/gui_driver.h"

namespace korvalin::registry {
namespace {

namespace fs = std::filesystem;
namespace table = platform::table;
using std::chrono::milliseconds;
using testing::pumpFor;
using testing::pumpUntil;

// The open dialog as a test sees it.
struct OpenDialog {
    wxDialog* dialog = nullptr;
    wxGrid* grid = nullptr;
    wxUIActionSimulator sim;

    bool open() const { return dialog->IsModal(); }
    bool editing() const { return grid->IsCellEditControlShown(); }
    wxTextCtrl* editor() const {
        wxGridCellEditor* e = grid->GetCellEditor(grid->GetGridCursorRow(), grid->GetGridCursorCol());
        auto* t = dynamic_cast<wxTextCtrl*>(e->GetControl());
        e->DecRef();
        return t;
    }
    wxString cell(int row, const char* field) const { return grid->GetCellValue(row, column(field)); }
    int column(const char* field) const {
        for (int c = 0; c < grid->GetNumberCols(); ++c)
            if (grid->GetColLabelValue(c) == field) return c;
        return -1;
    }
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

    void SetUp() override {
        fs::copy_file(fs::path(KORVALIN_SOURCE_DIR) / "resources" / "MEDROVA.DBF", "MEDROVA.DBF");
        ABRE_DBF();
    }
    void TearDown() override { table::closeAll(); }

    // Runs PESQ_MDV; the script runs inside the dialog's modal loop once the grid has
    // the focus. A dialog that the script leaves open is ended afterwards.
    void run(const std::function<void(OpenDialog&)>& script) {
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
            pumpFor(milliseconds(150));
            script(d);
            if (d.dialog->IsModal()) d.dialog->EndModal(wxID_CANCEL);
        });
        PESQ_MDV("C");
        ASSERT_TRUE(ran);
    }

    table::WorkArea& area() { return *table::select("MEDROVA"); }
};

TEST_F(RegistryDialog, SmallCOpensTheEditorHoldingIt) {
    std::size_t before = area().visibleCount();
    run([&](OpenDialog& d) {
        d.key(WXK_RIGHT);
        EXPECT_EQ(d.grid->GetGridCursorCol(), 1);
        d.key('c');
        ASSERT_TRUE(d.editing());
        EXPECT_EQ(d.editor()->GetValue(), "c");
    });
    EXPECT_EQ(area().visibleCount(), before);
}

}  // namespace
}  // namespace korvalin::registry
