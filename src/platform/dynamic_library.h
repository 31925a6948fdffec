#pragma once
// Libraries loaded at run time by file name, their exports looked up by name and called.
//
// A library is named by its bare file name ("peso32.dll") and looked for in a fixed list
// of folders: the program's own folder first, then the folders of the system's library
// search (LD_LIBRARY_PATH, then the system's library folders), of which only absolute
// ones are used. The current folder is never searched, nor is any folder named
// relatively, so what gets loaded cannot depend on where the program was started from.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin::platform {

// A loaded library as a number: pointer-sized, 0 when nothing was loaded.
using LibraryHandle = std::intptr_t;

// Type codes of an export's result and argument.
inline constexpr int kResultInt32 = 7;         // 32-bit integer result
inline constexpr int kArgumentTextPointer = 8; // pointer to the caller's characters, no copy

// What GETPROCADD found: the export's address (null when the library has no such
// export), its calling convention and its result and argument types.
struct ExportDescriptor {
    void* address = nullptr;
    bool standardCall = true;
    int resultType = kResultInt32;
    int argumentType = kArgumentTextPointer;
};

// Loads the library with that bare file name from the first search folder that holds a
// loadable one. A name with a folder part, or a library found nowhere, answers 0.
LibraryHandle LOADLIBRARY(std::string_view fileName);

// Releases a handle that LOADLIBRARY gave; 0 does nothing.
void FREELIBRARY(LibraryHandle handle);

// Looks the export up by name in the loaded library. The standard calling convention of
// this platform is the C one, which is what a library built for it exports.
ExportDescriptor GETPROCADD(LibraryHandle handle, std::string_view exportName, bool standardCall,
                            int resultType, int argumentType);

// Calls an export of result type 7 and argument type 8 with a pointer to the caller's
// characters, which the export may write in place. An export that was not found (or of
// another shape) is not called: the answer is then empty.
std::optional<std::int32_t> CALLDLL(const ExportDescriptor& descriptor, char* argument);

// The folders searched, in order.
std::vector<std::string> librarySearchFolders();

// The order rule on its own: the program folder (when known), then the absolute system
// folders in their order; relative and empty entries are dropped.
std::vector<std::string> libraryFoldersFrom(const std::string& programFolder,
                                            const std::vector<std::string>& systemFolders);

// Replaces the search folders while it lives (tests point it at a stand-in library).
class ScopedLibraryFolders {
public:
    explicit ScopedLibraryFolders(std::vector<std::string> folders);
    ~ScopedLibraryFolders();
    ScopedLibraryFolders(const ScopedLibraryFolders&) = delete;
    ScopedLibraryFolders& operator=(const ScopedLibraryFolders&) = delete;

private:
    std::optional<std::vector<std::string>> before_;
};

}  // namespace korvalin::platform
