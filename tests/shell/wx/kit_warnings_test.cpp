// A normal run prints no GTK warning: every window of the program opens, draws its text
// and closes without one.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include "platform/wx/wx_services.h"
#include "shell/busy_window.h"
#include "shell/wx/about_box.h"
#include "shell/wx/busy_window_wx.h"
#include "support/wx/gui_driver.h"
#include "support/wx/kit_warnings.h"
#include "weighing/wx/test_dialog.h"

namespace korvalin::shell {
namespace {

using namespace std::chrono_literals;
using testing::pumpFor;
using testing::pumpUntil;

// Ends the modal dialog that opens next, once it is on screen, with Enter.
void answerNextBoxWithEnter() {
    wxTheApp->CallAfter([] {
        wxDialog* box = nullptr;
        pumpUntil([&] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) box = d;
            return box && box->IsShownOnScreen() && box->IsActive();
        });
        if (!box) return;
        pumpFor(150ms);
        wxUIActionSimulator().Char(WXK_RETURN);
        if (!pumpUntil([&] { return !box->IsModal(); }, 2000ms)) box->EndModal(wxID_OK);
    });
}

TEST(KitWarnings, NoneWhileTheWindowsOpenDrawAndClose) {
    auto* main = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(0, 0), wxSize(600, 400));
    wxTheApp->SetTopWindow(main);
    main->Show();
    platform::WxMessageBoxes boxes;
    platform::WxEventPump events;
    WxBusyWindows busy;
    platform::WxKeyState keys;
    platform::Services before = platform::install({&boxes, &events, &busy, &platform::systemClock(), &keys});
    pumpUntil([&] { return main->IsShownOnScreen(); });
    std::size_t warningsBefore = testing::kitWarnings().size();

    BusyHandle ODLGHABLA;
    MSGRUN(ODLGHABLA, "Buscando Peso Eletronico Aguarde...");
    pumpFor(200ms);
    HW_ATUALIZA_DIALOGO(ODLGHABLA, "Buffer da Porta: 12345");
    FIM_RUN(ODLGHABLA);
    pumpFor(100ms);

    answerNextBoxWithEnter();
    boxes.stop("Parametros da Medrova Escolhida Imcompleto, Favor Vereficar", "Aviso do Sistema");
    pumpFor(100ms);

    wxDialog* about = buildAboutBox(main);
    answerNextBoxWithEnter();
    about->ShowModal();
    about->Destroy();
    pumpFor(100ms);

    auto* dialog = new weighing::TestDialog(main, weighing::TestDialogServices{});
    dialog->Show();
    pumpUntil([&] { return dialog->IsShownOnScreen(); });
    pumpFor(200ms);
    dialog->Destroy();
    pumpFor(100ms);

    std::vector<std::string> all = testing::kitWarnings();
    std::vector<std::string> made(all.begin() + static_cast<long>(warningsBefore), all.end());
    EXPECT_TRUE(made.empty()) << made.size() << " warnings, the first: " << made.front();

    platform::install(before);
    wxTheApp->SetTopWindow(nullptr);
    main->Destroy();
    pumpFor(50ms);
}

}  // namespace
}  // namespace korvalin::shell
