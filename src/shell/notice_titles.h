#pragma once
// The two titles of the system's message boxes. They differ only in the case of the
// "s" of "sistema"; each message has its own, given where it is shown.

#include <string_view>

namespace korvalin::shell {

// The start-up and registry messages, the test dialog's incompleteness and no-port
// messages, the attempt questions and limit, the port-opening messages.
inline constexpr std::string_view kSystemNotice = "Aviso do Sistema";
// The invalid-port message, the no-signal question, the reply rules' messages and the
// vendor library's load failure.
inline constexpr std::string_view kSystemNoticeSmallS = "Aviso do sistema";

}  // namespace korvalin::shell
