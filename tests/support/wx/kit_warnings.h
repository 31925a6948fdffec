#pragma once
// The warnings and critical messages that GTK and GLib print, kept so that a test can
// check that the windows make none. They still reach standard error as before.

#include <string>
#include <vector>

namespace korvalin::testing {

// Starts keeping them; once per process, before the window kit starts.
void keepKitWarnings();

// Every warning kept so far, oldest first.
std::vector<std::string> kitWarnings();

}  // namespace korvalin::testing
