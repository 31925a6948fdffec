#pragma once
// The busy window: one line of text in a small modeless window while a long operation
// runs on the GUI thread.
//
// The handle belongs to the operation that shows the window (one weighing run, one run
// of the capture tool): the operation owns a BusyHandle, passes it down to everything it
// calls, and these four functions only read and write that handle.

#include <memory>
#include <optional>
#include <string_view>

#include "platform/services.h"

namespace korvalin::shell {

// ODLGHABLA. Empty until MSGRUN; after FIM_RUN it still refers to the closed window.
struct BusyHandle {
    std::unique_ptr<platform::BusyWindowView> window;
};

// The line shown when the caller gives none.
inline constexpr std::string_view kBusyDefaultText = "Aguarde em processamento....";

// Opens the window with the text (code page 850 bytes) and stores it into the handle.
void MSGRUN(BusyHandle& handle, std::optional<std::string_view> oemText = std::nullopt);
// Builds and shows the window for MSGRUN.
void MSGRUN2(BusyHandle& handle, std::optional<std::string_view> oemText);
// Lets pending window messages run, then shows the text in the window's line.
void HW_ATUALIZA_DIALOGO(BusyHandle& handle, std::string_view oemText);
// Closes the window when the handle holds one that is still open; the handle keeps it.
void FIM_RUN(BusyHandle& handle);

}  // namespace korvalin::shell
