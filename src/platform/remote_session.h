#pragma once
// OS_ISWTSCLIENT: whether the program runs inside a remote-desktop session.
//
// On Linux that is a desktop session started by the RDP server xrdp: its session manager
// puts XRDP_SESSION into the environment of every program of the session and gives the
// session an X display of its own on the server (DISPLAY ":10" and the like). The rule:
// XRDP_SESSION is set to a non-empty value and DISPLAY names a display of this machine
// (no host part, so not a display forwarded over SSH). Nothing else counts: a display
// forwarded over SSH, a VNC viewer on the local desktop or a remote login without a
// desktop are not remote-desktop sessions, and the program then uses the direct serial
// port as on the machine's own screen.

#include <functional>
#include <optional>
#include <string>

namespace korvalin::platform {

using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The rule above over the given environment.
bool isRemoteDesktopSession(const EnvironmentLookup& environment);

// The rule over the process environment.
bool OS_ISWTSCLIENT();

}  // namespace korvalin::platform
