#pragma once
// The busy window itself: modeless, 485 x 80, centred, owned by the main window (shown
// without taking the activation from the window the operation runs from), title
// "Tecle Esc para Cancelar..", white, one line at 45, 20 in Arial 15 px weight 550
// drawn from code page 850 bytes.

#include "platform/services.h"

class wxWindow;

namespace korvalin::shell {

class WxBusyWindows final : public platform::BusyWindows {
public:
    std::unique_ptr<platform::BusyWindowView> open(std::string_view oemText) override;
};

// The title of the window.
inline constexpr const char* kBusyTitle = "Tecle Esc para Cancelar..";

}  // namespace korvalin::shell
