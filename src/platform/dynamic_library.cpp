#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "platform/file_system.h"

namespace korvalin::platform {

namespace {

std::optional<std::vector<std::string>>& overriddenFolders() {
    static std::optional<std::vector<std::string>> folders;
    return folders;
}

std::string programFolder() {
    const std::string path = programPath();
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The dynamic loader's own search list for the program: LD_LIBRARY_PATH, the program's
// run path and the system folders, as the loader would walk them.
std::vector<std::string> systemSearchFolders() {
    std::vector<std::string> folders;
    void* self = dlopen(nullptr, RTLD_LAZY);
    if (!self) return folders;
    Dl_serinfo size{};
    if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
        std::unique_ptr<char[]> storage(new char[size.dls_size]);
        auto* info = reinterpret_cast<Dl_serinfo*>(storage.get());
        *info = size;
        if (dlinfo(self, RTLD_DI_SERINFOSIZE, info) == 0 && dlinfo(self, RTLD_DI_SERINFO, info) == 0) {
            for (unsigned i = 0; i < info->dls_cnt; ++i)
                if (info->dls_serpath[i].dls_name) folders.emplace_back(info->dls_serpath[i].dls_name);
        }
    }
    dlclose(self);
    return folders;
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::vector<std::string> libraryFoldersFrom(const std::string& program,
                                            const std::vector<std::string>& systemFolders) {
    std::vector<std::string> folders;
    if (!program.empty() && program.front() == '/') folders.push_back(program);
    for (const auto& f : systemFolders)
        if (!f.empty() && f.front() == '/') folders.push_back(f);
    return folders;
}

std::vector<std::string> librarySearchFolders() {
    if (overriddenFolders()) return *overriddenFolders();
    return libraryFoldersFrom(programFolder(), systemSearchFolders());
}

LibraryHandle LOADLIBRARY(std::string_view fileName) {
    if (fileName.empty() || fileName.find('/') != std::string_view::npos ||
        fileName.find('\0') != std::string_view::npos || fileName == "." || fileName == "..")
        return 0;
    for (const auto& folder : librarySearchFolders()) {
        std::string path = folder;
        if (path.back() != '/') path += '/';
        path += fileName;
        if (!isRegularFile(path)) continue;
        // A file of the right name that the loader refuses (another architecture, not a
        // library) does not end the search, as with the loader's own search.
        if (void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return reinterpret_cast<LibraryHandle>(h);
    }
    return 0;
}

void FREELIBRARY(LibraryHandle handle) {
    if (handle != 0) dlclose(reinterpret_cast<void*>(handle));
}

ExportDescriptor GETPROCADD(LibraryHandle handle, std::string_view exportName, bool standardCall,
                            int resultType, int argumentType) {
    ExportDescriptor d;
    d.standardCall = standardCall;
    d.resultType = resultType;
    d.argumentType = argumentType;
    // A null handle would make dlsym search every library of the process.
    if (handle == 0) return d;
    std::string name(exportName);
    dlerror();
    d.address = dlsym(reinterpret_cast<void*>(handle), name.c_str());
    if (dlerror() != nullptr) d.address = nullptr;
    return d;
}

std::optional<std::int32_t> CALLDLL(const ExportDescriptor& descriptor, char* argument) {
    if (!descriptor.address || descriptor.resultType != kResultInt32 ||
        descriptor.argumentType != kArgumentTextPointer)
        return std::nullopt;
    using Export = std::int32_t (*)(char*);
    auto call = reinterpret_cast<Export>(descriptor.address);
    return call(argument);
}

ScopedLibraryFolders::ScopedLibraryFolders(std::vector<std::string> folders)
    : before_(std::move(overriddenFolders())) {
    overriddenFolders() = std::move(folders);
}

ScopedLibraryFolders::~ScopedLibraryFolders() { overriddenFolders() = std::move(before_); }

}  // namespace korvalin::platform
