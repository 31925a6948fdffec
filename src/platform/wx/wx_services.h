#pragma once
// The window kit's implementations of the platform services.
#include "platform/services.h"

namespace korvalin::platform {

// Message boxes of the kit, owned by the window that is active when they open.
class WxMessageBoxes final : public MessageBoxes {
public:
    void information(std::string_view text, std::string_view title) override;
    void stop(std::string_view text, std::string_view title) override;
    bool question(std::string_view text, std::string_view title) override;
};

// Runs the messages that wait in the GUI thread's queue.
class WxEventPump final : public EventPump {
public:
    void doEvents() override;
};

// Key state as the window system reports it now, also while another window has the focus.
class WxKeyState final : public KeyState {
public:
    bool isDown(int virtualKey) override;
};

}  // namespace korvalin::platform
