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

}  // namespace korvalin::testing
