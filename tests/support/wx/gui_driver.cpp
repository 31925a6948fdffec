#include "support/wx/gui_driver.h"

#include <thread>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

namespace korvalin::testing {

namespace {
void runPending() {
    if (wxTheApp) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
    }
}
}  // namespace

bool pumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void pumpFor(std::chrono::milliseconds time) {
    auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace korvalin::testing
