#include "platform/x11_backend.h"

#include <cstdlib>

namespace korvalin::platform {

namespace {

bool setAndNotEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

void preferX11Backend() {
    if (!setAndNotEmpty("GDK_BACKEND")) ::setenv("GDK_BACKEND", "x11", 1);
}

bool xDisplayNamed() { return setAndNotEmpty("DISPLAY"); }

}  // namespace korvalin::platform
