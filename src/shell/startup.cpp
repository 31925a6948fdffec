#include "shell/startup.h"

#include "platform/file_system.h"
#include "platform/table/table.h"
#include "shell/scratch.h"
#include "shell/settings.h"

namespace korvalin::shell {

std::optional<std::string> commandArgument(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i] ? argv[i] : "";
        if (!a.starts_with("//")) return std::string(a);
    }
    return std::nullopt;
}

void createStartupFolders() {
    if (!platform::isFolder("update")) platform::createFolder("update");
    createScratchFolder();
}

void removeUpdaterLeftovers() {
    platform::deleteFile("update/medrova2.exe");
    platform::deleteFile("medrova2.exe");
    platform::deleteFile("update/versao.txt");
}

void setTableAndTextRules() {
    settings().tableFormat = TableFormat::DbfCdx;
    platform::table::setDefaultDriver(platform::table::Driver::DbfCdx);
    settings().portugueseMessages = true;
    settings().cp850TextRules = true;
}

void setDateRulesAndSwitches() {
    applyDateFormat();
    settings().epoch = 2000;
    settings().confirm = true;
    settings().deleted = true;
    settings().autopen = true;
}

}  // namespace korvalin::shell
