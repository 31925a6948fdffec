#pragma once
// Helpers for window tests: let the kit run its messages for a while, find controls.
#include <chrono>
#include <functional>

#include <wx/window.h>

namespace korvalin::testing {

// Runs window messages until pred() holds or the time runs out; returns pred().
bool pumpUntil(const std::function<bool()>& pred,
               std::chrono::milliseconds limit = std::chrono::milliseconds(3000));

// Runs window messages for the given time.
void pumpFor(std::chrono::milliseconds time);

// The first top-level window of kind W that is on screen, waiting for one while window
// messages run; nullptr when none comes in time.
template <class W>
W* shownTopLevel(std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    W* found = nullptr;
    pumpUntil(
        [&] {
            for (wxWindow* w : wxTopLevelWindows)
                if ((found = dynamic_cast<W*>(w)) && found->IsShownOnScreen()) return true;
            found = nullptr;
            return false;
        },
        limit);
    return found;
}

}  // namespace korvalin::testing
