#pragma once
// The busy window itself: modeless, 485 x 80, centred, owned by the main window (shown
// without taking the activation from the window the operation runs from, and without a
// taskbar entry of its own), title "Tecle Esc para Cancelar..", white, one line at 45, 20
// in Arial 15 px weight 550 drawn from code page 850 bytes.
//
// The window is built at the first opening and kept for the later ones (while its owner
// lives); closing hides it.

#include <memory>

#include "platform/services.h"

namespace korvalin::shell {

class WxBusyWindows final : public platform::BusyWindows {
public:
    WxBusyWindows();
    ~WxBusyWindows() override;
    // Returns with the window on screen and its line drawn.
    std::unique_ptr<platform::BusyWindowView> open(std::string_view oemText) override;

private:
    struct Kept;
    std::unique_ptr<Kept> kept_;
};

// The title of the window.
inline constexpr const char* kBusyTitle = "Tecle Esc para Cancelar..";

}  // namespace korvalin::shell
