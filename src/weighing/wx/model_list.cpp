#include "weighing/wx/model_list.h"

#include <algorithm>

#include <gtk/gtk.h>

#include <wx/dataview.h>

#include "platform/wx/gtk_workarounds.h"

namespace korvalin::weighing {

namespace {

// The rows' texts, asked for by the list only for the rows it draws.
class Rows final : public wxDataViewVirtualListModel {
public:
    explicit Rows(const std::vector<wxString>& items)
        : wxDataViewVirtualListModel(static_cast<unsigned>(items.size())), items_(items) {}

    unsigned GetColumnCount() const override { return 1; }
    wxString GetColumnType(unsigned) const override { return "string"; }
    void GetValueByRow(wxVariant& value, unsigned row, unsigned) const override { value = items_[row]; }
    bool SetValueByRow(const wxVariant&, unsigned, unsigned) override { return false; }

private:
    const std::vector<wxString>& items_;
};

}  // namespace

// The dropped list: the kit's tree view over the virtual rows, so that assistive
// technology reads its items as it reads any list's.
class ModelListPopup final : public wxDataViewCtrl, public wxComboPopup {
public:
    explicit ModelListPopup(ModelList& list) : list_(list) {}

    bool Create(wxWindow* parent) override {
        // Made at its width from the start: the kit would otherwise lay out a list of a few
        // pixels once, which it warns about.
        if (!wxDataViewCtrl::Create(parent, wxID_ANY, wxDefaultPosition, wxSize(list_.GetSize().x, 200),
                                    wxDV_SINGLE | wxDV_NO_HEADER | wxBORDER_NONE))
            return false;
        parent->SetSize(GetSize());
        SetFont(list_.GetFont());
        rows_ = new Rows(list_.items_);
        AssociateModel(rows_);
        rows_->DecRef();
        // The column fills what the scroll bar leaves of the list's width.
        wxDataViewColumn* column = AppendTextColumn(wxEmptyString, 0, wxDATAVIEW_CELL_INERT, 1, wxALIGN_LEFT, 0);
        gtk_tree_view_column_set_expand(GTK_TREE_VIEW_COLUMN(column->GetGtkHandle()), TRUE);
        GtkTreeView* view = GTK_TREE_VIEW(GtkGetTreeView());
        // One height for every row, known before any row is drawn: the tree view then
        // lays out only the rows in view.
        gtk_cell_renderer_set_fixed_size(column->GetRenderer()->GetGtkHandle(), -1, cellHeight());
        gtk_tree_view_set_fixed_height_mode(view, TRUE);

        // Typing in the list would open the tree view's search field.
        gtk_tree_view_set_enable_search(view, FALSE);
        // As wide as the edit field: the names are cut at its width, never scrolled; the
        // vertical scroll bar stays on screen.
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(GetHandle()), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
        platform::gtk::keepScrollBarsShown(*this);

        g_signal_connect(view, "button-release-event", G_CALLBACK(released), this);
        // Before the dialog sees them: Esc and Enter are the list's while it is dropped.
        Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) { onKey(e); });
        return true;
    }

    wxWindow* GetControl() override { return this; }
    wxString GetStringValue() const override {
        return list_.selection_ >= 0 ? list_.items_[list_.selection_] : list_.GetValue();
    }
    void SetStringValue(const wxString&) override {}

    void OnPopup() override {
        // The current item is highlighted and in view when the list drops.
        if (list_.selection_ >= 0) {
            highlight(list_.selection_);
        } else {
            // Nothing is current: no row is highlighted (the tree view highlights its
            // first row as it takes the focus).
            CallAfter([this] {
                if (list_.selection_ < 0) UnselectAll();
            });
        }
    }

    wxSize GetAdjustedSize(int minWidth, int, int maxHeight) override {
        int rows = std::min<int>(ModelList::kVisibleRows, std::max<size_t>(list_.items_.size(), 1));
        int height = rows * rowPitch() + 2 * borderWidth();
        return wxSize(minWidth, std::min(height, maxHeight));
    }

    void OnComboKeyEvent(wxKeyEvent& event) override { list_.onKey(event); }

private:
    // Every row as high as the font's line with the cell's margins, whatever its letters
    // (an accent would otherwise make its row taller), and the space the theme puts
    // between rows: the list is then exactly a number of rows high.
    int rowPitch() {
        gint separator = 0;
        gtk_widget_style_get(GtkGetTreeView(), "vertical-separator", &separator, nullptr);
        return cellHeight() + separator;
    }
    int cellHeight() const { return GetCharHeight() + 2 * kCellMargin; }
    static constexpr int kCellMargin = 2;  // the text cell's own, above and below

    int borderWidth() const { return (GetSize().y - GetClientSize().y) / 2; }

    // Keys while the list is dropped: each key that moves the highlight makes the item
    // it reaches the current one, as a pick does; Enter and Esc close the list.
    void onKey(wxKeyEvent& e) {
        const int count = static_cast<int>(list_.items_.size());
        const int now = list_.selection_;
        int to;
        switch (e.GetKeyCode()) {
            case WXK_ESCAPE:
            case WXK_RETURN:
            case WXK_NUMPAD_ENTER: Dismiss(); return;
            case WXK_DOWN: to = now + 1; break;
            case WXK_UP: to = now < 0 ? 0 : now - 1; break;
            case WXK_PAGEDOWN: to = now + ModelList::kVisibleRows - 1; break;
            case WXK_PAGEUP: to = now - (ModelList::kVisibleRows - 1); break;
            case WXK_HOME: to = 0; break;
            case WXK_END: to = count - 1; break;
            default: e.Skip(); return;
        }
        if (count == 0) return;
        to = std::clamp(to, 0, count - 1);
        highlight(to);
        list_.pick(to);
    }

    // A click picks the item under the pointer at once, as in a drop-down list.
    static gboolean released(GtkWidget* widget, GdkEventButton* event, gpointer self) {
        auto* popup = static_cast<ModelListPopup*>(self);
        GtkTreeView* view = GTK_TREE_VIEW(widget);
        GtkTreePath* path = nullptr;
        if (event->button != 1 || event->window != gtk_tree_view_get_bin_window(view) ||
            !gtk_tree_view_get_path_at_pos(view, static_cast<gint>(event->x), static_cast<gint>(event->y), &path,
                                           nullptr, nullptr, nullptr))
            return FALSE;
        const int row = gtk_tree_path_get_indices(path)[0];
        gtk_tree_path_free(path);
        popup->Dismiss();
        popup->list_.pick(row);
        return TRUE;
    }

    void highlight(int row) {
        wxDataViewItem item = rows_->GetItem(row);
        Select(item);
        SetCurrentItem(item);
        EnsureVisible(item);
    }

    ModelList& list_;
    Rows* rows_ = nullptr;  // held by the control
};

ModelList::ModelList(wxWindow* parent, std::vector<wxString> items, const wxString& value, const wxPoint& pos,
                     const wxSize& size, const wxString& name)
    : items_(std::move(items)) {
    Create(parent, wxID_ANY, value, pos, size, wxTE_PROCESS_ENTER, wxDefaultValidator, name);
    // The edit field is placed at once, before the kit first lays it out at the few
    // pixels it is made with.
    OnResize();
    popup_ = new ModelListPopup(*this);
    SetPopupControl(popup_);
    // Assistive technology meets the field and its drop-down as one combo box, as it met
    // the kit's own; the kit's generic control would read as a bare panel.
    atk_object_set_role(gtk_widget_get_accessible(GetHandle()), ATK_ROLE_COMBO_BOX);
}

wxWindow* ModelList::dropDown() const { return popup_; }

void ModelList::SetSelection(int n) {
    if (n < 0 || n >= static_cast<int>(items_.size())) {
        selection_ = wxNOT_FOUND;
        return;
    }
    selection_ = n;
    ChangeValue(items_[n]);
}

void ModelList::pick(int n) {
    if (n < 0 || n >= static_cast<int>(items_.size()) || n == selection_) return;
    SetSelection(n);
    wxCommandEvent changed(wxEVT_COMBOBOX, GetId());
    changed.SetEventObject(this);
    changed.SetInt(n);
    changed.SetString(items_[n]);
    ProcessWindowEvent(changed);
}

// The edit field's keys while the list is closed: Up and Down step to the item before or
// after, Page Up and Page Down a page of the dropped list's rows.
void ModelList::onKey(wxKeyEvent& event) {
    if (event.HasAnyModifiers() || items_.empty()) {
        event.Skip();
        return;
    }
    const int last = static_cast<int>(items_.size()) - 1;
    int to;
    switch (event.GetKeyCode()) {
        case WXK_DOWN: to = std::min(selection_ + 1, last); break;
        case WXK_UP: to = selection_ < 0 ? 0 : std::max(selection_ - 1, 0); break;
        case WXK_PAGEDOWN: to = std::min(selection_ + kVisibleRows - 1, last); break;
        case WXK_PAGEUP: to = std::max(selection_ - (kVisibleRows - 1), 0); break;
        default: event.Skip(); return;
    }
    pick(to);
}

}  // namespace korvalin::weighing
