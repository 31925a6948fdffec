#pragma once
// Whether the machine can resolve a host name: the system's test of reaching the internet.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin::shell {

// The host looked up when none is given: a public web host that resolves whenever the
// machine reaches the internet.
inline constexpr std::string_view kDefaultReachabilityHost = "www.google.com";

// True when the host (the default one when missing; an empty text is looked up as it is)
// resolves to at least one IPv4 address. A dotted IPv4 text is resolved in reverse first,
// and forward when that gives nothing. Waits for the system's resolver; shows nothing.
bool INETESTACONECTADA(std::optional<std::string_view> cHost = std::nullopt);

// The sockets layer, counted: only the first start and the matching last end do anything
// (on Linux the sockets interface needs no set-up, so they only keep the count).
void startSockets();
void endSockets();
int socketsStarted();

// The resolver the test asks; tests replace it to see what is looked up.
struct Resolver {
    // The IPv4 addresses of a name, as dotted texts; empty when the lookup fails.
    std::function<std::vector<std::string>(const std::string& name)> forward;
    // The IPv4 addresses that a reverse lookup of a dotted address gives (the address
    // itself when it has a name); empty when it has none.
    std::function<std::vector<std::string>(const std::string& dotted)> reverse;
};
Resolver& resolver();
// The system's resolver (getaddrinfo / getnameinfo).
Resolver systemResolver();

}  // namespace korvalin::shell
