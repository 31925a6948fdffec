#include "registry/wx/registry_dialog.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/grid.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include "platform/cp1252_literal.h"
#include "platform/table/table.h"
#include "platform/text.h"
#include "platform/wx/active_window.h"
#include "platform/wx/fonts.h"
#include "platform/wx/gtk_workarounds.h"
#include "platform/wx/kit_text.h"
#include "platform/wx/placement.h"
#include "registry/registry.h"
#include "registry/scale_table.h"
#include "shell/internal_failure.h"
#include "shell/wx/guard.h"
#include "shell/wx/resources.h"

namespace korvalin::registry {

namespace table = platform::table;
using platform::fromAnsi;
using shell::guarded;

namespace {

std::string toUtf8(const wxString& s) {
    wxScopedCharBuffer b = s.utf8_str();
    return std::string(b.data(), b.length());
}

// The dialog's font: Courier New with a character height of 15 pixels, normal weight.
const wxFont& dialogFont() { return platform::kitFont({"Courier New", 15}); }

// --- Cell editors

// The kit's text editor, held to what the field can store: the character that opened it
// goes in as typed, and everything typed or pasted afterwards must leave an entry that
// `fits`; anything else is refused and the entry keeps its last good content.
class FieldEditor final : public wxGridCellTextEditor {
public:
    explicit FieldEditor(const table::FieldInfo& field)
        : wxGridCellTextEditor(static_cast<size_t>(field.width)), field_(field) {}

    void Create(wxWindow* parent, wxWindowID id, wxEvtHandler* evtHandler) override {
        home_ = parent;
        DoCreate(parent, id, evtHandler, field_.isNumber() ? wxTE_RIGHT : 0);
        Text()->Bind(wxEVT_TEXT, guarded([this](wxCommandEvent& e) { onText(e); }));
    }

    // GTK moves every child of a scrolled window when it scrolls, hidden ones too, and
    // complains about each hidden one (gtk_widget_set_allocation). A hidden editor
    // therefore waits on the grid itself, which never scrolls, and comes back over the
    // cells when it is shown again.
    void SetSize(const wxRect& rect) override {
        comeHome();
        wxGridCellTextEditor::SetSize(rect);
    }

    void Show(bool show, wxGridCellAttr* attr) override {
        if (show) comeHome();
        wxGridCellTextEditor::Show(show, attr);
        if (!show && home_ && GetControl()->GetParent() == home_) GetControl()->Reparent(home_->GetParent());
    }

    void BeginEdit(int row, int col, wxGrid* grid) override {
        beginning_ = true;
        wxGridCellTextEditor::BeginEdit(row, col, grid);
        beginning_ = false;
        lastGood_ = Text()->GetValue();
    }

    // Printable characters only (a letter, a digit, a sign or a blank), and only those
    // that Windows-1252 has: the table could not hold any other.
    bool IsAcceptedKey(wxKeyEvent& e) override {
        if (e.ControlDown() || e.AltDown()) return false;
        wxChar c = e.GetUnicodeKey();
        return c != WXK_NONE && c >= 32 && c != 127 && holdableText(toUtf8(wxString(c)));
    }

    // The character that opened the editor replaces the value, as typed, in every column:
    // a letter in a number cell too (accepted as it stands, it stores the entry's
    // numeric value).
    void StartingKey(wxKeyEvent& e) override {
        lastGood_ = wxString(static_cast<wxChar>(e.GetUnicodeKey()));
        Text()->ChangeValue(lastGood_);
        Text()->SetInsertionPointEnd();
    }

    wxGridCellEditor* Clone() const override { return new FieldEditor(field_); }

private:
    bool fits(const wxString& value) const {
        std::string utf8 = toUtf8(value);
        if (field_.isNumber()) return numberEntryFits(utf8, field_);
        return holdableText(utf8) && value.length() <= static_cast<size_t>(field_.width);
    }

    void onText(wxCommandEvent& e) {
        e.Skip();
        if (beginning_) return;
        wxString now = Text()->GetValue();
        if (fits(now)) {
            lastGood_ = now;
            return;
        }
        long at = std::max(0L, Text()->GetInsertionPoint() - static_cast<long>(now.length() - lastGood_.length()));
        Text()->ChangeValue(lastGood_);
        Text()->SetInsertionPoint(std::min<long>(at, static_cast<long>(lastGood_.length())));
        wxBell();
    }

    void comeHome() {
        if (home_ && GetControl()->GetParent() != home_) GetControl()->Reparent(home_);
    }

    table::FieldInfo field_;
    wxWindow* home_ = nullptr;
    wxString lastGood_;
    bool beginning_ = false;
};

// --- The grid's rows: the work area in its order, read as the grid asks for them

// The rows are the visible records in the controlling order; a row's texts are read the
// first time the grid draws it and kept until the next reload, so opening the dialog
// reads only the records on screen. Every read puts the record pointer back on the
// record it was on, which is the highlighted one.
class ScaleGridTable final : public wxGridTableBase {
public:
    explicit ScaleGridTable(table::WorkArea& area) : area_(area) {}

    // Takes the visible records afresh (after an edit, an addition or a deletion); their
    // texts are read again when drawn.
    void reload() {
        recnos_ = area_.visibleRecords();
        rows_.assign(recnos_.size(), {});
        rowOfRecno_.assign(static_cast<std::size_t>(area_.recordCount()) + 1, -1);
        for (std::size_t r = 0; r < recnos_.size(); ++r) rowOfRecno_[recnos_[r]] = static_cast<int>(r);
    }

    // The row that shows a record; -1 for one that the grid does not show.
    int rowOf(std::uint32_t recno) const {
        return recno < rowOfRecno_.size() ? rowOfRecno_[recno] : -1;
    }
    std::uint32_t recnoAt(int row) const { return recnos_.at(static_cast<std::size_t>(row)); }

    void setHighlightedRow(int row) { highlighted_ = row; }
    int highlightedRow() const { return highlighted_; }

    int GetNumberRows() override { return static_cast<int>(recnos_.size()); }
    int GetNumberCols() override { return area_.fieldCount(); }

    wxString GetValue(int row, int col) override {
        if (row < 0 || row >= GetNumberRows() || col < 0 || col >= GetNumberCols()) return {};
        return texts(static_cast<std::size_t>(row))[static_cast<std::size_t>(col)];
    }

    // The editor's accepted value: locked, written, committed, unlocked, redrawn.
    void SetValue(int row, int col, const wxString& value) override {
        if (row < 0 || row >= GetNumberRows() || col < 0 || col >= GetNumberCols()) return;
        area_.goTo(recnoAt(row));
        if (acceptCellEdit(area_, col, toUtf8(value))) rows_[static_cast<std::size_t>(row)].clear();
    }

    wxString GetColLabelValue(int col) override { return fromAnsi(area_.field(col).name); }

    // The highlighted row is drawn in the selection colours.
    wxGridCellAttr* GetAttr(int row, int col, wxGridCellAttr::wxAttrKind kind) override {
        wxGridCellAttr* attr = wxGridTableBase::GetAttr(row, col, kind);
        if (row != highlighted_ || row < 0) return attr;
        wxGridCellAttr* lit = attr ? attr->Clone() : new wxGridCellAttr();
        if (attr) attr->DecRef();
        lit->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
        lit->SetTextColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
        return lit;
    }

private:
    // Called while GTK draws, where no exception may pass: a failing read ends the
    // program here, as any engine failure does.
    const std::vector<wxString>& texts(std::size_t r) {
        std::vector<wxString>& row = rows_[r];
        if (!row.empty()) return row;
        try {
            std::optional<std::uint32_t> current;
            if (!area_.eof()) current = area_.recNo();
            area_.goTo(recnos_[r]);
            row.resize(static_cast<std::size_t>(area_.fieldCount()));
            for (int c = 0; c < area_.fieldCount(); ++c)
                row[static_cast<std::size_t>(c)] = fromAnsi(cellText(area_.field(c), area_.text(c)));
            area_.goTo(current.value_or(0));
        } catch (const table::TableError& e) {
            shell::internalFailure(e.what());
        }
        return row;
    }

    table::WorkArea& area_;
    std::vector<std::uint32_t> recnos_;
    std::vector<int> rowOfRecno_;             // by record number
    std::vector<std::vector<wxString>> rows_;  // empty until drawn
    int highlighted_ = -1;
};

// The Windows virtual-key code of a key press that the grid hands to its key handler:
// the function keys and the extended keys (the separate cursor block, the right-hand
// Ctrl and Alt, the keypad's Enter; not the keypad's divide key).
std::optional<int> extendedKeyCode(const wxKeyEvent& e) {
    int k = e.GetKeyCode();
    if (k >= WXK_F1 && k <= WXK_F12) return 112 + (k - WXK_F1);
    switch (k) {
        case WXK_PAGEUP: return 33;
        case WXK_PAGEDOWN: return 34;
        case WXK_END: return 35;
        case WXK_HOME: return 36;
        case WXK_LEFT: return 37;
        case WXK_UP: return 38;
        case WXK_RIGHT: return 39;
        case WXK_DOWN: return 40;
        case WXK_INSERT: return 45;
        case WXK_DELETE: return 46;
        case WXK_NUMPAD_ENTER: return 13;
        case WXK_CONTROL:
            if (platform::gtk::isRightControl(e)) return 17;
            return std::nullopt;
        case WXK_ALT:
            if (platform::gtk::isRightAlt(e)) return 18;
            return std::nullopt;
        default: return std::nullopt;
    }
}

// The Windows-1252 code of a typed character; none for a character outside the code page.
std::optional<int> typedCode(const wxKeyEvent& e) {
    wxChar c = e.GetUnicodeKey();
    if (c == WXK_NONE) return std::nullopt;
    bool lossless = true;
    std::string byte = text::utf8ToCp1252(toUtf8(wxString(c)), &lossless);
    if (!lossless || byte.size() != 1) return std::nullopt;
    return static_cast<unsigned char>(byte[0]);
}

// --- The grid

class RegistryGrid final : public wxGrid, public RegistryBrowse {
public:
    RegistryGrid(wxDialog* dialog, table::WorkArea& area, const wxFont& font)
        : wxGrid(dialog, wxID_ANY, wxPoint(10, 40), wxSize(680, 400),
                 wxWANTS_CHARS | wxBORDER_SUNKEN | wxHSCROLL | wxVSCROLL, "Browse_1"),
          dialog_(dialog),
          area_(area),
          font_(font) {
        SetFont(font);
        platform::gtk::keepScrollBarsShown(*this);
        Bind(wxEVT_KEY_DOWN, guarded([this](wxKeyEvent& e) { onKeyDown(e); }));
        Bind(wxEVT_CHAR, guarded([this](wxKeyEvent& e) { onChar(e); }));
        Bind(wxEVT_GRID_SELECT_CELL, guarded([this](wxGridEvent& e) { onSelectCell(e); }));
        Bind(wxEVT_GRID_CELL_LEFT_DCLICK, guarded([this](wxGridEvent&) { openEditor(); }));
        // An edit accepted by leaving the cell (a click elsewhere) redraws too; Enter and
        // Tab redraw at once in acceptAndMoveRight.
        Bind(wxEVT_GRID_CELL_CHANGED, guarded([this](wxGridEvent& e) {
                 e.Skip();
                 CallAfter(guarded([this] {
                     if (!IsCellEditControlEnabled()) refresh();
                 }));
             }));
    }

    // One editable column per field, in the table's field order, and the work area's
    // current record highlighted.
    void buildColumns() {
        model_ = new ScaleGridTable(area_);
        model_->reload();
        SetTable(model_, true, wxGridSelectNone);
        SetRowLabelSize(0);
        SetDefaultCellFont(font_);
        SetLabelFont(font_);
        SetColLabelSize(GetCharHeight() + 10);
        SetDefaultRowSize(GetCharHeight() + 6, true);
        EnableEditing(true);
        EnableDragRowSize(false);
        SetCellHighlightPenWidth(2);
        wxClientDC dc(this);
        dc.SetFont(font_);
        int charWidth = dc.GetTextExtent("0").GetWidth();
        for (int c = 0; c < area_.fieldCount(); ++c) {
            const table::FieldInfo& f = area_.field(c);
            auto* attr = new wxGridCellAttr();
            attr->SetEditor(new FieldEditor(f));
            attr->SetAlignment(f.isNumber() ? wxALIGN_RIGHT : wxALIGN_LEFT, wxALIGN_CENTRE);
            attr->SetReadOnly(false);
            SetColAttr(c, attr);
            int chars = std::max<int>(f.width, static_cast<int>(f.name.size()));
            SetColSize(c, chars * charWidth + 12);
        }
        highlightCurrent(0);
    }

    bool ended() const { return ended_; }

    // --- RegistryBrowse

    void refresh() override {
        if (IsCellEditControlEnabled()) DisableCellEditControl();
        int col = std::max(GetGridCursorCol(), 0);
        int before = GetNumberRows();
        model_->reload();
        int after = model_->GetNumberRows();
        if (after > before) {
            wxGridTableMessage m(model_, wxGRIDTABLE_NOTIFY_ROWS_APPENDED, after - before);
            ProcessTableMessage(m);
        } else if (after < before) {
            wxGridTableMessage m(model_, wxGRIDTABLE_NOTIFY_ROWS_DELETED, after, before - after);
            ProcessTableMessage(m);
        }
        highlightCurrent(col);
        ForceRefresh();
    }

    void endDialog() override {
        ended_ = true;
        if (dialog_->IsModal()) dialog_->EndModal(wxID_CANCEL);
    }

    void showAbout() override {
        if (aboutBox()) aboutBox()();
        modalRan_ = true;
    }

private:
    // The highlight goes to the work area's current record (the first row when the
    // pointer is past the end), in the given column.
    void highlightCurrent(int col) {
        int rows = GetNumberRows();
        if (rows == 0) {
            model_->setHighlightedRow(-1);
            return;
        }
        col = std::min(col, GetNumberCols() - 1);
        int row = area_.eof() ? -1 : model_->rowOf(area_.recNo());
        if (row < 0) row = 0;
        SetGridCursor(row, col);
        highlight(row);
        MakeCellVisible(row, col);
    }

    void highlight(int row) {
        area_.goTo(model_->recnoAt(row));
        if (model_->highlightedRow() != row) {
            model_->setHighlightedRow(row);
            ForceRefresh();
        }
    }

    void onSelectCell(wxGridEvent& e) {
        e.Skip();
        if (e.GetRow() >= 0 && e.GetRow() < GetNumberRows()) highlight(e.GetRow());
    }

    void openEditor() {
        if (!CanEnableCellControl() || IsCellEditControlEnabled()) return;
        MakeCellVisible(GetGridCursorRow(), GetGridCursorCol());
        EnableCellEditControl();
    }

    void acceptAndMoveRight(bool backwards) {
        DisableCellEditControl();
        refresh();
        int row = GetGridCursorRow(), col = GetGridCursorCol() + (backwards ? -1 : 1);
        if (row < 0 || col < 0 || col >= GetNumberCols()) return;
        SetGridCursor(row, col);
        MakeCellVisible(row, col);
    }

    // Hands the key to the key handler; true when the key is used up: the dialog has
    // ended, or a modal window (the about box) ran while the key was being handled. Such
    // a key must not be left unhandled: GTK would pass it on to the grid's own widget,
    // and after the modal window's loop wx takes it there for a new key.
    bool browse(KeyKind kind, int code) {
        modalRan_ = false;
        BROWSE_AUX(*this, BrowseKey{kind, code});
        return ended_ || modalRan_;
    }

    // Tab past the last column (Shift+Tab before the first) goes on to the next control
    // in creation order.
    bool leaveGrid(bool forward) {
        const wxWindowList& kids = dialog_->GetChildren();
        auto self = std::find(kids.begin(), kids.end(), static_cast<wxWindow*>(this));
        if (self == kids.end()) return false;
        std::vector<wxWindow*> order(kids.begin(), kids.end());
        std::size_t at = static_cast<std::size_t>(std::distance(kids.begin(), self));
        for (std::size_t step = 1; step < order.size(); ++step) {
            std::size_t i = forward ? (at + step) % order.size() : (at + order.size() - step) % order.size();
            wxWindow* w = order[i];
            if (w->IsShown() && w->IsEnabled() && w->AcceptsFocus()) {
                w->SetFocus();
                return true;
            }
        }
        return false;
    }

    void onKeyDown(wxKeyEvent& e) {
        int k = e.GetKeyCode();
        if (IsCellEditControlShown()) {
            // The editor hands Enter and Tab on to the grid: accept and move right.
            if (k == WXK_RETURN || k == WXK_NUMPAD_ENTER || k == WXK_TAB) {
                acceptAndMoveRight(k == WXK_TAB && e.ShiftDown());
                return;
            }
            e.Skip();
            return;
        }
        if (std::optional<int> vk = extendedKeyCode(e)) {
            if (browse(KeyKind::Pressed, *vk)) return;
        }
        // The keys that type a control character go to the key handler here, since the
        // grid's own key handling would swallow them before they are typed.
        switch (k) {
            case WXK_ESCAPE:
                browse(KeyKind::Typed, 27);
                return;
            case WXK_RETURN:
            case WXK_NUMPAD_ENTER:
                if (e.HasModifiers()) break;
                if (!browse(KeyKind::Typed, 13)) openEditor();
                return;
            case WXK_TAB: {
                if (browse(KeyKind::Typed, 9)) return;
                bool forward = !e.ShiftDown();
                int col = GetGridCursorCol();
                if ((forward && col >= GetNumberCols() - 1) || (!forward && col <= 0) || GetNumberRows() == 0) {
                    leaveGrid(forward);
                    return;
                }
                break;
            }
            case WXK_BACK:
                browse(KeyKind::Typed, 8);
                return;
            default: break;
        }
        e.Skip();
    }

    void onChar(wxKeyEvent& e) {
        if (IsCellEditControlShown() || (e.AltDown() && !e.ControlDown())) {
            e.Skip();  // the editor's own, or a caption's mnemonic
            return;
        }
        std::optional<int> code = typedCode(e);
        if (!code || *code == 8 || *code == 9 || *code == 13 || *code == 27) {
            e.Skip();
            return;
        }
        if (browse(KeyKind::Typed, *code)) return;
        e.Skip();  // the grid's own handling: a printable character opens the editor holding it
    }

    wxDialog* dialog_;
    table::WorkArea& area_;
    wxFont font_;
    ScaleGridTable* model_ = nullptr;
    bool ended_ = false;
    bool modalRan_ = false;
};

// --- The dialog

class RegistryDialog final : public wxDialog {
public:
    RegistryDialog(wxWindow* parent, table::WorkArea& area, const wxFont& OFONT)
        : wxDialog(parent, wxID_ANY, "Cadastrar / Alterar Medrova", wxDefaultPosition, wxDefaultSize,
                   wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "ODLG") {
        SetIcon(shell::loadIcon(1004));
        SetFont(OFONT);
        SetClientSize(700, 520);
        // No button stands for OK or Cancel: Enter never closes the dialog, and Esc is
        // decided below.
        SetEscapeId(wxID_NONE);
        SetAffirmativeId(wxID_NONE);

        BROWSE_1 = new RegistryGrid(this, area, OFONT);
        auto* fechar = button("Fe&char", wxPoint(590, 450), "Clique Aqui Para Fechar", OFONT);
        fechar->SetBitmap(shell::loadBitmap(1005), wxLEFT);
        fechar->SetBitmapMargins(2, 0);
        auto* cadastrar = button("C&adastrar", wxPoint(10, 450), "Clique Aqui Para Cadastrar", OFONT);
        auto* excluir = button("&Excluir", wxPoint(120, 450), "Clique Aqui Para Excluir", OFONT);
        fechar->Bind(wxEVT_BUTTON, guarded([this](wxCommandEvent&) { BROWSE_1->endDialog(); }));
        cadastrar->Bind(wxEVT_BUTTON, guarded([this](wxCommandEvent&) {
                            CAD_MDV();
                            BROWSE_1->refresh();
                        }));
        excluir->Bind(wxEVT_BUTTON, guarded([this](wxCommandEvent&) {
                          DEL_MDV();
                          BROWSE_1->refresh();
                      }));

        BROWSE_1->buildColumns();

        // Keys go on to the focused control (the dialog's own Esc handling is off, see
        // SetEscapeId above). Esc ends
        // the dialog from any control but the grid, which hands it to its key handler
        // (and whose open cell editor takes it to cancel the edit).
        Bind(wxEVT_CHAR_HOOK, guarded([this](wxKeyEvent& e) {
                 wxWindow* focus = FindFocus();
                 bool inGrid = focus && (focus == BROWSE_1 || BROWSE_1->IsDescendant(focus));
                 if (e.GetKeyCode() == WXK_ESCAPE && !e.HasModifiers() && !inGrid) {
                     BROWSE_1->endDialog();
                     return;
                 }
                 e.Skip();
             }));
        Bind(wxEVT_CLOSE_WINDOW, guarded([this](wxCloseEvent&) { BROWSE_1->endDialog(); }));

        platform::centreOnScreenWhenShown(this);
        BROWSE_1->SetFocus();

    }

    // An edit still open when the dialog ends is accepted, as leaving the cell would.
    void acceptOpenEdit() {
        if (BROWSE_1->IsCellEditControlEnabled()) BROWSE_1->DisableCellEditControl();
    }

private:
    wxButton* button(const char* caption, wxPoint pos, const char* tooltip, const wxFont& font) {
        auto* b = new wxButton(this, wxID_ANY, caption, pos, wxSize(100, 38));
        b->SetFont(font);
        b->SetToolTip(tooltip);
        // Room in 100 pixels for the picture and "Fechar" side by side.
        platform::gtk::narrowButtonMargins(*b);
        return b;
    }

    RegistryGrid* BROWSE_1 = nullptr;
};

}  // namespace

std::function<void()>& aboutBox() {
    static std::function<void()> hook;
    return hook;
}

void PESQ_MDV(std::string_view /*cMode*/) {
    // GTK has no balloon tooltips; the buttons show its own.
    const wxFont& OFONT = dialogFont();
    table::WorkArea* area = nullptr;
    try {
        area = &scaleTable();
        area->goTop();
    } catch (const table::TableError& e) {
        shell::internalFailure(e.what());
    }
    RegistryDialog ODLG(platform::activeWindow(), *area, OFONT);
    ODLG.ShowModal();
    ODLG.acceptOpenEdit();
}

}  // namespace korvalin::registry
