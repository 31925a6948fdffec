#include "platform/x11_backend.h"

#include <cstdlib>
#include <string_view>

#include "platform/cp1252_literal.h"

namespace korvalin::platform {

using namespace korvalin::literals;

namespace {

std::string valueOf(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// What one backend of GDK_BACKEND needs and did not find.
std::string whatFailed(std::string_view backend) {
    if (backend == "x11") return "sem acesso ao servidor X da tela " + valueOf("DISPLAY");
    if (backend == "wayland") {
        const std::string socket = valueOf("WAYLAND_DISPLAY");
        // GTK's default socket when none is named.
        return "sem acesso ao compositor Wayland " + (socket.empty() ? std::string("wayland-0") : socket);
    }
    return "a interface \"" + std::string(backend) + std::string("\" não abriu"_w);
}

bool setAndNotEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

void preferX11Backend() {
    if (!setAndNotEmpty("GDK_BACKEND")) ::setenv("GDK_BACKEND", "x11", 1);
}

bool xDisplayNamed() { return setAndNotEmpty("DISPLAY"); }

std::string windowSystemFailure() {
    const std::string backends = valueOf("GDK_BACKEND");
    std::string failed;
    std::string_view rest = backends;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view one = rest.substr(0, comma);
        if (!one.empty()) failed += (failed.empty() ? "" : "; ") + whatFailed(one);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    // Named first: clang 14 crashes on this literal converted inside the declaration.
    constexpr std::string_view opening = "Não foi possível iniciar a interface gráfica"_w;
    std::string text(opening);
    // Our own choice goes without saying; the user's is named, since it decided.
    if (backends != "x11") text += " com GDK_BACKEND=" + backends;
    if (!failed.empty()) text += " (" + failed + ")";
    return text;
}

}  // namespace korvalin::platform
