#include "shell/scratch.h"

#include <chrono>
#include <cstdlib>
#include <random>

#include "platform/file_system.h"

namespace korvalin::shell {

namespace {

std::string& lastScratchName() {
    static std::string name;
    return name;
}

}  // namespace

std::string userTemporaryFolder() {
    // Windows always sets TEMP for a desktop user; Linux leaves it to TMPDIR, or to /tmp.
    if (auto temp = platform::environment("temp"); temp && !temp->empty()) return *temp;
    if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir && *tmpdir) return tmpdir;
    return "/tmp";
}

std::string scratchFolderPath() { return userTemporaryFolder() + "/qm_temp"; }

void createScratchFolder() {
    std::string path = scratchFolderPath();
    if (!platform::isFolder(path)) platform::createFolder(path, true);
}

void LIMPATEMP() {
    auto folder = platform::Folder::open(scratchFolderPath());
    if (!folder || !folder->ownedByUser()) return;
    for (const platform::DirEntry& e : folder->list("*.*")) {
        if (e.attributes.starts_with("RA")) folder->setMarks(e.name, platform::kArchive);
        folder->remove(e.name);
    }
}

std::string scratchFileName(int n) { return scratchFolderPath() + "/TEMP" + std::to_string(n); }

std::string GERAFILE() {
    static std::mt19937 generator(static_cast<std::mt19937::result_type>(
        std::chrono::system_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int> draw(1, 99999);
    lastScratchName() = scratchFileName(draw(generator));
    return lastScratchName();
}

const std::string& CFILE() { return lastScratchName(); }

}  // namespace korvalin::shell
