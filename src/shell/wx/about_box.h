#pragma once
// The about box "Informações da Quenmar Informática Ltda": modal over the active window.

#include <functional>
#include <string>

class wxDialog;
class wxWindow;

namespace korvalin::shell {

// Builds the box, shows it modally over the active window and returns when it closes.
void SOBRE();

// The box as SOBRE builds it, not yet shown (for SOBRE and the window tests).
wxDialog* buildAboutBox(wxWindow* owner);

// How the web link opens its address; the desktop's browser unless a test replaces it.
std::function<void(const std::string& url)>& aboutLinkOpener();

// The window kit's version text, read from the library at run time.
std::string kitVersionText();

}  // namespace korvalin::shell
