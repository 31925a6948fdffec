#include "shell/reachability.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace korvalin::shell {

namespace {

int& startCount() {
    static int count = 0;
    return count;
}

bool isDottedIpv4(const std::string& text) {
    in_addr addr;
    return inet_pton(AF_INET, text.c_str(), &addr) == 1;
}

std::vector<std::string> lookupForward(const std::string& name) {
    std::vector<std::string> out;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return out;
    for (addrinfo* a = list; a; a = a->ai_next) {
        char text[INET_ADDRSTRLEN];
        auto* sin = reinterpret_cast<sockaddr_in*>(a->ai_addr);
        if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) out.emplace_back(text);
    }
    freeaddrinfo(list);
    return out;
}

std::vector<std::string> lookupReverse(const std::string& dotted) {
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    if (inet_pton(AF_INET, dotted.c_str(), &sin.sin_addr) != 1) return {};
    char host[NI_MAXHOST];
    if (getnameinfo(reinterpret_cast<sockaddr*>(&sin), sizeof sin, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0)
        return {};
    return {dotted};
}

}  // namespace

void startSockets() { ++startCount(); }
void endSockets() {
    if (startCount() > 0) --startCount();
}
int socketsStarted() { return startCount(); }

Resolver systemResolver() { return {lookupForward, lookupReverse}; }

Resolver& resolver() {
    static Resolver r = systemResolver();
    return r;
}

bool INETESTACONECTADA(std::optional<std::string_view> cHost) {
    startSockets();
    std::string host(cHost.value_or(kDefaultReachabilityHost));
    std::vector<std::string> addresses;
    if (isDottedIpv4(host)) {
        addresses = resolver().reverse(host);
        if (addresses.empty()) addresses = resolver().forward(host);
    } else {
        addresses = resolver().forward(host);
    }
    endSockets();
    return !addresses.empty();
}

}  // namespace korvalin::shell
