#pragma once
// The window kit started for a window benchmark's process and ended with it.

#include <wx/app.h>
#include <wx/init.h>

namespace korvalin::bench {

class KitSession {
public:
    KitSession(int& argc, char** argv) {
        wxApp::SetInstance(new wxApp());
        started_ = wxEntryStart(argc, argv);
        if (started_) wxTheApp->CallOnInit();
    }
    ~KitSession() {
        if (!started_) return;
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
    KitSession(const KitSession&) = delete;
    KitSession& operator=(const KitSession&) = delete;

    bool started() const { return started_; }

private:
    bool started_ = false;
};

}  // namespace korvalin::bench
