#pragma once
// The operating system's failures described in Portuguese (Windows-1252), as every
// text that reaches "error.log"; strerror's words are English whatever the locale
// the program runs under.

#include <string>

namespace korvalin::platform::table {

// The description of an errno value: the ones a file operation meets by name, any
// other by its number.
std::string osErrorText(int err);

}  // namespace korvalin::platform::table
