#pragma once
// The test dialog's model list: an edit field with a list that drops down under it and
// shows 20 models at a time, however many the scale table holds.
//
// The list is virtual: it asks for the text of a row only when the row comes into view,
// so building, showing and dropping it cost the same for 100 models as for 10,000.
// A change of the current item (the arrow and page keys, in the edit field or in the
// dropped list, or a click in the dropped list) is told as wxEVT_COMBOBOX with the
// item's position; typing into the edit field changes no item.

#include <vector>

#include <wx/combo.h>

namespace korvalin::weighing {

class ModelListPopup;

class ModelList final : public wxComboCtrl {
public:
    static constexpr int kVisibleRows = 20;

    ModelList(wxWindow* parent, std::vector<wxString> items, const wxString& value, const wxPoint& pos,
              const wxSize& size, const wxString& name);

    unsigned GetCount() const { return static_cast<unsigned>(items_.size()); }
    wxString GetString(unsigned n) const { return items_.at(n); }
    int GetSelection() const { return selection_; }
    wxString GetStringSelection() const { return selection_ >= 0 ? items_[selection_] : wxString(); }
    // Makes `n` the current item and shows its text; wxNOT_FOUND leaves no item current
    // and the text as it is. Tells no change.
    void SetSelection(int n);

    // The dropped list's own window (for the tests: the rows it shows).
    wxWindow* dropDown() const;

private:
    friend class ModelListPopup;
    // The user made `n` the current item.
    void pick(int n);
    void onKey(wxKeyEvent& event);

    std::vector<wxString> items_;
    int selection_ = wxNOT_FOUND;
    ModelListPopup* popup_ = nullptr;
};

}  // namespace korvalin::weighing
