// The reference for the start-up benchmark: a bare wx frame with what the program's main
// window shows at start (a menu bar of four empty menus, a strip of five pictures),
// shown maximised, and nothing else: no table, no settings, no single-copy check.
#include <wx/wx.h>

namespace {

class BareApp final : public wxApp {
public:
    bool OnInit() override {
        wxInitAllImageHandlers();
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Bare frame");
        auto* bar = new wxMenuBar;
        for (const char* caption : {"&Iniciar Teste", "C&adastrar / Alterar Medrova Eletronica ", "S&obre", "&Sair"})
            bar->Append(new wxMenu, caption);
        frame->SetMenuBar(bar);
        auto* strip = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(-1, 80));
        int x = 0;
        for (int picture : {1013, 1009, 1008, 1010, 1011}) {
            wxBitmap bitmap(wxString::Format("%s/%d.png", KORVALIN_RESOURCES, picture), wxBITMAP_TYPE_PNG);
            new wxStaticBitmap(strip, wxID_ANY, bitmap, wxPoint(x, 0), wxSize(80, 80));
            x += 80;
        }
        frame->Maximize();
        frame->Show();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(BareApp);
