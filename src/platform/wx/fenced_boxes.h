#pragma once
// What happens around every message box of the program, whichever box the kit draws.
//
// - A box answers only keys pressed while it is shown: keys typed before it opened, while
//   the program was blocked, are dropped first (they were typed at the busy window).
// - A box that has been answered is off the screen, and what it covered drawn again,
//   before the caller goes on: the caller may block at once (the next weighing attempt),
//   and nothing would take the box away or paint the windows below it until then.

#include "platform/services.h"

namespace korvalin::platform {

class FencedMessageBoxes final : public MessageBoxes {
public:
    explicit FencedMessageBoxes(MessageBoxes& kit) : kit_(kit) {}

    void information(std::string_view text, std::string_view title) override;
    void stop(std::string_view text, std::string_view title) override;
    bool question(std::string_view text, std::string_view title) override;

private:
    MessageBoxes& kit_;
};

}  // namespace korvalin::platform
