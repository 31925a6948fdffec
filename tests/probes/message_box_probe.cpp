// One message box of the program, shown the way the program shows its boxes: the
// desktop's language taken at start, the kit's box behind the program's fence, owned by
// the active window. That window is a plain one, "Dono da Caixa" (client size 530 x 235),
// at the place the arguments give; the box opens once it is active.
//
// Usage: message_box_probe information|stop|question X Y TITLE TEXT (title and text in
// UTF-8). Its exit code is the answer: 10 for Yes, 11 for No, 0 for OK.
#include <string>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include "platform/desktop_language.h"
#include "platform/text.h"
#include "platform/wx/fenced_boxes.h"
#include "platform/wx/wx_services.h"

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    const std::string kind = argv[1];
    const int x = std::stoi(argv[2]), y = std::stoi(argv[3]);
    const std::string title = korvalin::text::utf8ToCp1252(argv[4]);
    const std::string text = korvalin::text::utf8ToCp1252(argv[5]);

    korvalin::platform::useDesktopLanguage();
    wxApp::SetInstance(new wxApp());
    int kitArgc = 1;
    char* kitArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(kitArgc, kitArgv)) return 3;
    wxTheApp->CallOnInit();

    auto* owner = new wxFrame(nullptr, wxID_ANY, "Dono da Caixa", wxPoint(x, y), wxDefaultSize);
    owner->SetClientSize(530, 235);
    owner->Show();
    wxTheApp->SetTopWindow(owner);

    korvalin::platform::WxMessageBoxes kit;
    korvalin::platform::FencedMessageBoxes boxes(kit);
    std::string answer;
    owner->Bind(wxEVT_ACTIVATE, [&](wxActivateEvent& e) {
        e.Skip();
        if (!e.GetActive() || !answer.empty()) return;
        answer = "asked";
        owner->CallAfter([&] {
            if (kind == "question") {
                answer = boxes.question(text, title) ? "yes" : "no";
            } else {
                if (kind == "stop") boxes.stop(text, title);
                else boxes.information(text, title);
                answer = "ok";
            }
            wxTheApp->ExitMainLoop();
        });
    });
    wxTheApp->OnRun();
    return answer == "yes" ? 10 : answer == "no" ? 11 : 0;
}
