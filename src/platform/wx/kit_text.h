#pragma once
// Texts are Windows-1252 bytes inside the program; the window kit takes UTF-8.

#include <string_view>

#include <wx/string.h>

#include "platform/text.h"

namespace korvalin::platform {

inline wxString fromAnsi(std::string_view s) { return wxString::FromUTF8(text::cp1252ToUtf8(s)); }

}  // namespace korvalin::platform
