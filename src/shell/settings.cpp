#include "shell/settings.h"

#include <cstdio>

namespace korvalin::shell {

GlobalSettings& settings() {
    static GlobalSettings s;
    return s;
}

void applyDateFormat() {
    settings().dateFormat = settings().fourDigitYears ? "dd/mm/yyyy" : "dd/mm/yy";
}

std::string dateText(int year, int month, int day) {
    char buf[32];
    if (settings().dateFormat == "dd/mm/yyyy")
        std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", day % 100, month % 100, year % 10000);
    else
        std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", day % 100, month % 100, year % 100);
    return buf;
}

}  // namespace korvalin::shell
