#include "platform/remote_session.h"

#include <map>

#include <gtest/gtest.h>

namespace korvalin::platform {
namespace {

TEST(RemoteSession, OnlyAnRdpSessionOnItsOwnDisplayCounts) {
    struct Case {
        std::map<std::string, std::string> env;
        bool remote;
    };
    const Case cases[] = {
        {{{"XRDP_SESSION", "1"}, {"DISPLAY", ":10.0"}}, true},
        {{{"XRDP_SESSION", "4711"}, {"DISPLAY", ":11"}, {"XRDP_SOCKET_PATH", "/run/xrdp/1000"}}, true},
        {{{"XRDP_SESSION", "1"}, {"DISPLAY", "unix:10.0"}}, true},
        {{{"DISPLAY", ":0"}}, false},                                            // the machine's own screen
        {{{"DISPLAY", "localhost:10.0"}, {"SSH_CONNECTION", "10.0.0.2 5 10.0.0.1 22"}}, false},  // ssh -X
        {{{"XRDP_SESSION", "1"}, {"DISPLAY", "localhost:10.0"}}, false},  // forwarded out of the session
        {{{"XRDP_SESSION", "1"}, {"DISPLAY", "host:0"}}, false},
        {{{"XRDP_SESSION", ""}, {"DISPLAY", ":10"}}, false},
        {{{"XRDP_SESSION", "1"}}, false},                                 // no display at all
        {{{"XRDP_SESSION", "1"}, {"DISPLAY", ""}}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        auto lookup = [&](const std::string& name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            if (it == c.env.end()) return std::nullopt;
            return it->second;
        };
        std::string shown;
        for (const auto& [k, v] : c.env) shown += k + "=" + v + " ";
        EXPECT_EQ(isRemoteDesktopSession(lookup), c.remote) << shown;
    }
}

}  // namespace
}  // namespace korvalin::platform
