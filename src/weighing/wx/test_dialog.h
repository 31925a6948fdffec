#pragma once
// The test dialog "Busca de Peso Eletronico": pick a scale model, fetch its weight.

#include <memory>

#include <wx/dialog.h>

#include "weighing/model_selection.h"
#include "weighing/test_dialog_state.h"
#include "weighing/weighing_loop.h"
#include "weighing/wx/close_during_run.h"
#include "weighing/wx/model_list.h"

class wxButton;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;

namespace korvalin::weighing {

// What the dialog runs: the scale table and ports, and the roads of a weighing.
struct TestDialogServices {
    ScaleCatalog catalog;
    WeighingRoads roads;
};

class TestDialog final : public wxDialog {
public:
    TestDialog(wxWindow* parent, TestDialogServices services);

    TestDialogState& state() { return state_; }
    ModelList* modelList() const { return OMEDROVA_; }
    wxTextCtrl* weightField() const { return OPESO_; }
    wxButton* weighButton() const { return BTNPESO_; }
    wxButton* closeButton() const { return close_; }

private:
    void onPick(int index);
    void onWeigh();
    void onCloseRequest(wxCloseEvent& event);
    void showPick();

    TestDialogServices services_;
    TestDialogState state_;
    int pickedIndex_ = -1;
    bool closeAfterRun_ = false;

    wxStaticBox* GRPCONFIGURACAO_ = nullptr;
    wxStaticText* LMEDROVA_ = nullptr;
    wxStaticText* LPESO_ = nullptr;
    ModelList* OMEDROVA_ = nullptr;
    wxTextCtrl* OPESO_ = nullptr;
    wxButton* BTNPESO_ = nullptr;
    wxButton* close_ = nullptr;
    std::unique_ptr<CloseDuringRun> closeDuringRun_;
};

// Opens the dialog modally over the active window with the program's own table, ports and
// roads, and returns when it has closed.
void INICIA_TESTE();
void INICIA_TESTE(TestDialogServices services);

}  // namespace korvalin::weighing
