#include <wx/wx.h>

// Until the shell is in place the program opens an empty main window.
class KorvalinApp final : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Korvalin - Vs. 1.0004");
        frame->SetBackgroundColour(*wxWHITE);
        frame->Maximize();
        frame->Show();
        return true;
    }
};

wxIMPLEMENT_APP(KorvalinApp);
