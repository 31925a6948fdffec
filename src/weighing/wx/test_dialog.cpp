#include "weighing/wx/test_dialog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/cp1252_literal.h"
#include "platform/text.h"
#include "platform/wx/active_window.h"
#include "platform/wx/fonts.h"
#include "platform/wx/kit_text.h"
#include "platform/wx/placement.h"
#include "shell/wx/guard.h"
#include "shell/wx/resources.h"

namespace korvalin::weighing {

using namespace korvalin::literals;

namespace {

// Arial at a character height in pixels. The system asks for the OEM character set; here
// every control draws Unicode, so the set has no meaning.
const wxFont& cachedFont(int pixelHeight) { return platform::kitFont({"Arial", pixelHeight}); }

// A label is as large as its text in its own font, at the place the layout gives.
void fitLabel(wxStaticText* label) {
    wxSize text = label->GetTextExtent(label->GetLabel());
    label->SetSize(wxSize(text.x + 2, text.y));
}

enum class Towards { Next, Previous };

// The control after (or before) `from` in tab order that can take the focus, wrapping
// around.
wxWindow* tabStop(wxWindow* from, Towards towards = Towards::Next) {
    const wxWindowList& children = from->GetParent()->GetChildren();
    auto start = children.Find(from);
    if (!start) return nullptr;
    const bool next = towards == Towards::Next;
    for (auto* node = next ? start->GetNext() : start->GetPrevious();;
         node = next ? node->GetNext() : node->GetPrevious()) {
        if (!node) node = next ? children.GetFirst() : children.GetLast();
        wxWindow* w = node->GetData();
        if (w == from) return nullptr;
        if (w->IsShown() && w->IsEnabled() && w->AcceptsFocusFromKeyboard()) return w;
    }
}

}  // namespace

TestDialog::TestDialog(wxWindow* parent, TestDialogServices services)
    : wxDialog(parent, wxID_ANY, "Busca de Peso Eletronico", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      services_(std::move(services)) {
    // The model list, built once per opening, every MARCA exactly as stored.
    if (services_.catalog.listMarcas) state_.AITENS = services_.catalog.listMarcas();

    const wxFont& OFONTBTN = cachedFont(12);
    const wxFont& OFONT1 = cachedFont(28);
    SetFont(OFONTBTN);
    SetClientSize(530, 235);

    GRPCONFIGURACAO_ = new wxStaticBox(this, wxID_ANY, "Busca de Peso Eletronico", wxPoint(5, 5),
                                       wxSize(515, 145), 0, "grpConfiguracao");
    LMEDROVA_ = new wxStaticText(this, wxID_ANY, "Escolha o Modelo de Medrova.:", wxPoint(15, 40),
                                 wxDefaultSize, 0, "LMEDROVA");
    LPESO_ = new wxStaticText(this, wxID_ANY, "Peso.:", wxPoint(15, 90), wxDefaultSize, 0, "LPESO");
    LPESO_->SetFont(OFONT1);
    fitLabel(LMEDROVA_);
    fitLabel(LPESO_);

    std::vector<wxString> items;
    items.reserve(state_.AITENS.size());
    for (const std::string& marca : state_.AITENS) items.push_back(platform::fromAnsi(marca));
    OMEDROVA_ = new ModelList(this, std::move(items), platform::fromAnsi(state_.WMEDROVA), wxPoint(200, 40),
                              wxSize(300, 22), "oMEDROVA");
    OMEDROVA_->SetToolTip("Escolha a Medrova Que Deseja Realizar os Teste de busca de Peso");

    OPESO_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxPoint(100, 80), wxSize(150, 40),
                            wxTE_RIGHT | wxTE_READONLY | wxBORDER_SUNKEN, wxDefaultValidator,
                            "OPESO");
    OPESO_->SetFont(OFONT1);
    OPESO_->SetToolTip("Informe o Peso Bruto");

    BTNPESO_ = new wxButton(this, wxID_ANY, "&Busca Peso", wxPoint(300, 80), wxSize(200, 38), 0,
                            wxDefaultValidator, "btnPeso");
    BTNPESO_->SetFont(OFONT1);
    BTNPESO_->SetToolTip("Clique Aqui para Buscar Peso Eletronico");

    // Esc presses the button with the cancel id, so it closes the dialog like a click.
    close_ = new wxButton(this, wxID_CANCEL, "Fe&char", wxPoint(420, 160), wxSize(100, 38));
    close_->SetToolTip("Sair do Modulo e Voltar aos Menus");
    close_->SetBitmap(shell::loadBitmap(1005), wxLEFT);
    SetIcon(shell::loadIcon(1004));

    // The field is painted when the run has returned to the message loop, right after.
    state_.OPESO.draw = [this](const std::string& picture) {
        if (OPESO_->GetValue() != picture) OPESO_->ChangeValue(picture);
        OPESO_->Refresh();
    };
    state_.BTNPESO.apply = [this](bool on) { BTNPESO_->Enable(on); };

    // The start callback: the weigh button off, the weight field at 0, the focus on the
    // model list.
    state_.BTNPESO.Disable();
    state_.OPESO.SetText(0);
    OPESO_->Disable();
    OMEDROVA_->SetFocus();
    // The kit selects the whole edit field when it takes the focus; 40 selected blanks
    // look like a fault, so the caret just waits at the start.
    CallAfter([this] {
        OMEDROVA_->SelectNone();
        OMEDROVA_->SetInsertionPoint(0);
    });

    // Exceptions must not cross the kit's callbacks: each handler runs guarded.
    OMEDROVA_->Bind(wxEVT_COMBOBOX,
                    shell::guarded([this](wxCommandEvent& e) { onPick(e.GetSelection()); }));
    OMEDROVA_->Bind(wxEVT_TEXT_ENTER, shell::guarded([this](wxCommandEvent&) {
                        // Enter moves on like Tab; it never closes the dialog.
                        if (wxWindow* next = tabStop(OMEDROVA_)) next->SetFocus();
                    }));
    BTNPESO_->Bind(wxEVT_BUTTON, shell::guarded([this](wxCommandEvent&) { onWeigh(); }));
    close_->Bind(wxEVT_BUTTON, shell::guarded([this](wxCommandEvent&) { Close(); }));
    Bind(wxEVT_CLOSE_WINDOW, shell::guarded([this](wxCloseEvent& e) { onCloseRequest(e); }));
    closeDuringRun_ = std::make_unique<CloseDuringRun>(
        *this, *close_, [this] { return state_.weighing; }, [this] { closeAfterRun_ = true; });
    // On a button the arrows walk the tab stops: left and up back, right and down on.
    Bind(wxEVT_CHAR_HOOK, shell::guarded([this](wxKeyEvent& e) {
             wxWindow* focus = wxWindow::FindFocus();
             const int k = e.GetKeyCode();
             const bool back = k == WXK_LEFT || k == WXK_UP;
             const bool on = k == WXK_RIGHT || k == WXK_DOWN;
             if ((focus == BTNPESO_ || focus == close_) && (back || on) && !e.HasAnyModifiers()) {
                 if (wxWindow* to = tabStop(focus, back ? Towards::Previous : Towards::Next)) to->SetFocus();
                 return;
             }
             e.Skip();
         }));

    platform::centreOnScreenWhenShown(this);
}

void TestDialog::onPick(int index) {
    if (index < 0 || index >= static_cast<int>(state_.AITENS.size())) return;
    if (state_.weighing) {
        // A run reads the parameters of the model it started with: the pick is undone.
        showPick();
        return;
    }
    pickedIndex_ = index;
    // The item's stored bytes, not the control's text: not every byte comes back from
    // the text the control shows.
    state_.WMEDROVA = state_.AITENS[index];
    BUSCA_MEDROVA(state_, state_.WMEDROVA, services_.catalog);
}

void TestDialog::showPick() {
    if (pickedIndex_ >= 0) {
        OMEDROVA_->SetSelection(pickedIndex_);
    } else {
        OMEDROVA_->SetSelection(wxNOT_FOUND);
        OMEDROVA_->ChangeValue(platform::fromAnsi(state_.WMEDROVA));
    }
}

void TestDialog::onWeigh() {
    BUSCA_PESO(state_, services_.roads);
    if (closeAfterRun_ && !state_.weighing) {
        closeAfterRun_ = false;
        Close();
    }
}

void TestDialog::onCloseRequest(wxCloseEvent& event) {
    if (state_.weighing) {
        // The run shares this dialog's state; it closes once the run has ended.
        closeAfterRun_ = true;
        if (event.CanVeto()) {
            event.Veto();
            return;
        }
    }
    if (IsModal()) {
        EndModal(wxID_CANCEL);
    } else {
        Hide();
    }
}

void INICIA_TESTE(TestDialogServices services) {
    TestDialog dialog(platform::activeWindow(), std::move(services));
    dialog.ShowModal();
}

}  // namespace korvalin::weighing
