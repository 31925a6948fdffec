#include "platform/desktop_language.h"

#include <clocale>

namespace korvalin::platform {

void useDesktopLanguage() {
    if (!std::setlocale(LC_ALL, "")) std::setlocale(LC_ALL, "C");
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace korvalin::platform
