#include "shell/identity.h"

#include "platform/file_system.h"
#include "shell/settings.h"

namespace korvalin::shell {

namespace {

std::string stampText(const platform::FileStamp& s) {
    return dateText(s.year, s.month, s.day) + " - " + platform::timeText(s);
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::string GETFILEVERSIONINFO() { return "1.0004"; }

std::string windowTitle() { return "Korvalin - Vs. " + GETFILEVERSIONINFO(); }

std::string NOMEEXECUTAVEL(bool full) {
    std::string path = platform::programPath();
    if (full) return path;
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DATA_HORA_ARQ(std::string_view cFileName) {
    settings().fourDigitYears = true;
    applyDateFormat();
    // The epoch 2000: the program reads no two-digit year, it only writes dates.

    std::string name(cFileName);
    if (name.find('/') == std::string::npos) {
        auto list = platform::Folder::open(".");
        if (list) {
            auto entries = list->list(name);
            if (!entries.empty()) return stampText(entries.front().stamp);
        }
    }
    if (!name.empty() && sameNameIgnoringCase(name, NOMEEXECUTAVEL())) {
        std::string self = NOMEEXECUTAVEL(true);
        auto entries = platform::listDirectory(self);
        if (!entries.empty()) return stampText(entries.front().stamp);
    }
    return {};
}

}  // namespace korvalin::shell
