#include "shell/busy_window.h"

namespace korvalin::shell {

void MSGRUN(BusyHandle& handle, std::optional<std::string_view> oemText) {
    MSGRUN2(handle, oemText);
    HW_ATUALIZA_DIALOGO(handle, oemText.value_or(kBusyDefaultText));
}

void MSGRUN2(BusyHandle& handle, std::optional<std::string_view> oemText) {
    handle.window = platform::services().busyWindows->open(oemText.value_or(kBusyDefaultText));
}

void HW_ATUALIZA_DIALOGO(BusyHandle& handle, std::string_view oemText) {
    platform::DOEVENTS();
    if (handle.window && handle.window->isOpen()) handle.window->setText(oemText);
}

void FIM_RUN(BusyHandle& handle) {
    if (handle.window && handle.window->isOpen()) handle.window->close();
}

}  // namespace korvalin::shell
