#include "shell/wx/program.h"

#include <glib-unix.h>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>

#include "platform/cp1252_literal.h"
#include "platform/desktop_language.h"
#include "platform/file_system.h"
#include "platform/sercomm/sercomm.h"
#include "platform/serial/comm.h"
#include "platform/stop_request.h"
#include "platform/wx/fenced_boxes.h"
#include "platform/wx/wx_services.h"
#include "platform/x11_backend.h"
#include "shell/exit.h"
#include "shell/fatal_signals.h"
#include "shell/identity.h"
#include "shell/internal_failure.h"
#include "shell/settings.h"
#include "shell/wx/busy_window_wx.h"
#include "shell/wx/focus_colouring.h"
#include "shell/wx/guard.h"
#include "shell/wx/main_window.h"
#include "shell/wx/window_helpers.h"

namespace korvalin::shell {

using namespace korvalin::literals;

namespace {

class KorvalinApp final : public wxApp {
public:
    bool OnInit() override { return true; }  // the command line is MAIN's, not the kit's

    int FilterEvent(wxEvent& e) override {
        if (e.GetEventType() == wxEVT_SET_FOCUS || e.GetEventType() == wxEVT_KILL_FOCUS) {
            try {
                focus_.onEvent(e);
            } catch (...) {
                failFromCurrentException();
            }
        }
        return -1;
    }

    // An exception that left an event handler: the program's internal failure.
    bool OnExceptionInMainLoop() override { failFromCurrentException(); }
    void OnUnhandledException() override { failFromCurrentException(); }

private:
    FocusColouring focus_;
};

struct RealServices {
    platform::WxMessageBoxes kitBoxes;
    platform::FencedMessageBoxes boxes{kitBoxes};
    platform::WxEventPump events;
    WxBusyWindows busyWindows;
    platform::WxKeyState keys;
};

// SIGTERM, SIGINT and SIGHUP stand for the desktop's requests that do not come through
// the window: the end of the session (a logout's SIGTERM and SIGHUP), `kill`, the
// terminal. Each is the orderly exit, wherever the GUI thread is when it comes.
void onStopRequest() {
    try {
        SAIR();
    } catch (...) {
        failFromCurrentException();
    }
}

// The message loops' side of a stop request; the waits of the weighing and the capture
// honour it themselves (platform/stop_request.h).
gboolean onStopRequestPending(gint, GIOCondition, gpointer) {
    platform::honourStopRequest();
    return G_SOURCE_CONTINUE;
}

}  // namespace

void MAIN(const std::optional<std::string>& xArg, const Commands& commands) {
    // 1. The program file's date: for the date rules that the read makes.
    DATA_HORA_ARQ(NOMEEXECUTAVEL());
    // 2. Pictures.
    ToolPictures pictures = loadToolPictures();
    // 3, 4. Folders and leftovers.
    createStartupFolders();
    removeUpdaterLeftovers();
    // 5, 6. Table format, language, text and date rules, switches.
    setTableAndTextRules();
    setDateRulesAndSwitches();
    // 7. Window kit: focus colouring. GTK has no balloon tooltips; its own are shown.
    settings().focusColouring = true;
    // 8. One running copy.
    if (!xArg) {
        long HWND = QM_FINDWINDOW(windowTitle());
        if (HWND != 0) {
            FOCALIZA_APP();
            return;
        }
    }
    // 9. The main window, hidden until step 14.
    auto* OTELAPRINCIPAL = new MainWindow(commands);
    wxTheApp->SetTopWindow(OTELAPRINCIPAL);
    // 10. The scale table.
    if (commands.abreDbf) commands.abreDbf();
    // 11 - 13.
    OTELAPRINCIPAL->addMenuBar();
    OTELAPRINCIPAL->Centre();
    OTELAPRINCIPAL->addToolStrip(pictures);
    // 14. Shown maximised; the loop runs until the quit message.
    OTELAPRINCIPAL->Maximize();
    OTELAPRINCIPAL->Show();
    wxTheApp->MainLoop();
}

int runProgram(int argc, char** argv, const Commands& commands) {
    // The program file is read before anything can replace it (an update, a rebuild).
    (void)platform::programPath();
    installTerminateHandler();
    installFatalSignalHandler();
    platform::preferX11Backend();
    if (!platform::xDisplayNamed())
        internalFailure("Nenhuma tela X disponível (DISPLAY não definido): o programa precisa de uma "
                        "sessão X11 ou XWayland"_w,
                        FailureNotice::LogAndStandardError);
    std::optional<std::string> xArg = commandArgument(argc, argv);

    exitHooks().closeAllTables = commands.closeAllTables;
    exitHooks().closeAllPorts = [] {
        platform::serial::closeAllOpenPorts();
        platform::sercomm::closeAllOpenPorts();
    };
    exitHooks().postQuit = [] {
        if (wxTheApp) wxTheApp->ExitMainLoop();
    };
    // A request that comes before the loop runs waits for the loop or the first wait.
    platform::installStopRequest(&onStopRequest);

    // Before the kit starts: GTK reads its translations in the language set here.
    platform::useDesktopLanguage();
    try {
        wxApp::SetInstance(new KorvalinApp());
        int kitArgc = 1;  // the kit sees no argument of ours
        char* kitArgv[] = {argv[0], nullptr};
        if (!wxEntryStart(kitArgc, kitArgv)) {
            internalFailure(platform::windowSystemFailure(), FailureNotice::LogAndStandardError);
        }
        wxTheApp->CallOnInit();

        static RealServices real;
        platform::install({&real.boxes, &real.events, &real.busyWindows, &platform::systemClock(), &real.keys});

        g_unix_fd_add(platform::stopRequestFd(), G_IO_IN, &onStopRequestPending, nullptr);

        MAIN(xArg, commands);
        // The loop ended without SAIR: the tables close as the process ends.
        if (commands.closeAllTables) commands.closeAllTables();
    } catch (...) {
        failFromCurrentException();
    }
    endProgram(0);
}

}  // namespace korvalin::shell
