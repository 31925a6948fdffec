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
    platform::table::setDefaultDriver(platform::table::Driver::DbfCdx);
    // Portuguese runtime messages: error.log's descriptions are written in Portuguese where they are made.
    // Code page 850 text rules: text::compare, text::upper and the index keys always use its letter table.
}

void setDateRulesAndSwitches() {
    applyDateFormat();
    // Epoch 2000: the program reads no two-digit year; it only writes dates.
    // CONFIRM: an edit field filled to its last position never moves the focus on (GTK's entries do not).
    // DELETED: the table engine never lands on a record marked deleted.
    // AUTOPEN: the table engine always opens the compound index beside the table.
}

}  // namespace korvalin::shell
