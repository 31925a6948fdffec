#include "platform/remote_session.h"

#include <cstdlib>

namespace korvalin::platform {

namespace {

// ":10", ":10.0", "unix:10.0" name a display of this machine; "localhost:10.0" (what
// SSH forwarding sets) and "host:0" do not.
bool isLocalDisplay(const std::string& display) {
    if (display.empty()) return false;
    if (display[0] == ':') return true;
    return display.rfind("unix:", 0) == 0;
}

}  // namespace

bool isRemoteDesktopSession(const EnvironmentLookup& environment) {
    auto session = environment("XRDP_SESSION");
    if (!session || session->empty()) return false;
    auto display = environment("DISPLAY");
    return display && isLocalDisplay(*display);
}

bool OS_ISWTSCLIENT() {
    return isRemoteDesktopSession([](const std::string& name) -> std::optional<std::string> {
        const char* v = std::getenv(name.c_str());
        if (!v) return std::nullopt;
        return std::string(v);
    });
}

}  // namespace korvalin::platform
