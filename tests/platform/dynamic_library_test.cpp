#include "platform/dynamic_library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "weighing/peso32_standin.h"

namespace korvalin::platform {
namespace {

using korvalin::testing::Peso32StandIn;

static_assert(sizeof(LibraryHandle) == sizeof(void*), "a handle must hold a whole address");

std::int32_t callLePeso(LibraryHandle h, char* buffer) {
    auto d = GETPROCADD(h, "LePeso", true, kResultInt32, kArgumentTextPointer);
    return CALLDLL(d, buffer).value_or(-999);
}

TEST(DynamicLibrary, LoadsFromTheSearchFolderCallsAndReleases) {
    Peso32StandIn dll;
    dll.script({"0012345"});
    LibraryHandle h = LOADLIBRARY("peso32.dll");
    ASSERT_NE(h, 0);
    EXPECT_GT(h, 32);

    char buffer[16] = "xxxxxxxxxxxxxxx";
    EXPECT_EQ(callLePeso(h, buffer), 0);
    EXPECT_EQ(std::string(buffer, 9), std::string("0012345\0x", 9));  // written in place

    FREELIBRARY(h);
    EXPECT_EQ(dll.calls(), (std::vector<std::string>{"load", "LePeso", "unload"}));
}

TEST(DynamicLibrary, MissingExportIsNotCalled) {
    Peso32StandIn dll("no-lepeso");
    LibraryHandle h = LOADLIBRARY("peso32.dll");
    ASSERT_NE(h, 0);
    auto d = GETPROCADD(h, "LePeso", true, kResultInt32, kArgumentTextPointer);
    EXPECT_EQ(d.address, nullptr);
    char buffer[8] = "abcdefg";
    EXPECT_EQ(CALLDLL(d, buffer), std::nullopt);
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_NE(GETPROCADD(h, "ConfiguraRs", true, kResultInt32, kArgumentTextPointer).address, nullptr);
    FREELIBRARY(h);
}

TEST(DynamicLibrary, NullHandleFindsNoExportAnywhere) {
    // dlsym with a null handle would search the whole process.
    EXPECT_EQ(GETPROCADD(0, "malloc", true, kResultInt32, kArgumentTextPointer).address, nullptr);
    FREELIBRARY(0);  // nothing to release
}

TEST(DynamicLibrary, LibraryFoundNowhereAnswersZero) {
    Peso32StandIn empty("");
    EXPECT_EQ(LOADLIBRARY("peso32.dll"), 0);
    EXPECT_TRUE(empty.calls().empty());
}

TEST(DynamicLibrary, OnlyBareFileNamesAreLoaded) {
    Peso32StandIn dll;
    std::string full = Peso32StandIn::folderOf("scale") + "/peso32.dll";
    ASSERT_TRUE(std::filesystem::exists(full));
    for (std::string name : {full, std::string("../scale/peso32.dll"), std::string("./peso32.dll"),
                             std::string(), std::string("peso32.dll\0x", 12)})
        EXPECT_EQ(LOADLIBRARY(name), 0) << name;
}

TEST(DynamicLibrary, FirstFolderHoldingALoadableLibraryWins) {
    Peso32StandIn dll;
    auto junk = dll.dir() / "junk";
    std::filesystem::create_directories(junk);
    std::ofstream(junk / "peso32.dll") << "not a library";

    {
        ScopedLibraryFolders order({"/nonexistent-folder", junk.string(), Peso32StandIn::folderOf("no-lepeso"),
                                    Peso32StandIn::folderOf("scale")});
        LibraryHandle h = LOADLIBRARY("peso32.dll");
        ASSERT_NE(h, 0);
        EXPECT_EQ(GETPROCADD(h, "LePeso", true, kResultInt32, kArgumentTextPointer).address, nullptr);
        FREELIBRARY(h);
    }
    {
        ScopedLibraryFolders order({Peso32StandIn::folderOf("scale"), Peso32StandIn::folderOf("no-lepeso")});
        LibraryHandle h = LOADLIBRARY("peso32.dll");
        ASSERT_NE(h, 0);
        EXPECT_NE(GETPROCADD(h, "LePeso", true, kResultInt32, kArgumentTextPointer).address, nullptr);
        FREELIBRARY(h);
    }
}

TEST(DynamicLibrary, TheCurrentFolderIsNeverSearched) {
    // The default folders, with a stand-in lying in the current folder.
    auto before = std::filesystem::current_path();
    std::filesystem::current_path(Peso32StandIn::folderOf("scale"));
    LibraryHandle h = LOADLIBRARY("peso32.dll");
    std::filesystem::current_path(before);
    EXPECT_EQ(h, 0);
    if (h) FREELIBRARY(h);
}

TEST(DynamicLibrary, DefaultFoldersStartWithTheProgramFolderAndAreAbsolute) {
    auto folders = librarySearchFolders();
    ASSERT_GE(folders.size(), 2u);
    EXPECT_EQ(folders[0], std::filesystem::canonical("/proc/self/exe").parent_path().string());
    for (const auto& f : folders) EXPECT_EQ(f.front(), '/') << f;
}

TEST(DynamicLibrary, FolderOrderDropsRelativeEntries) {
    struct Case {
        std::string program;
        std::vector<std::string> system;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"/opt/korvalin", {"/usr/lib", "/lib"}, {"/opt/korvalin", "/usr/lib", "/lib"}},
        // An empty LD_LIBRARY_PATH entry reaches the loader's list as "."
        {"/opt/korvalin", {".", "", "lib", "../x", "/abs"}, {"/opt/korvalin", "/abs"}},
        {"", {"/usr/lib"}, {"/usr/lib"}},
        {"relative/bin", {"/usr/lib"}, {"/usr/lib"}},
    };
    for (const auto& c : cases) EXPECT_EQ(libraryFoldersFrom(c.program, c.system), c.expected) << c.program;
}

}  // namespace
}  // namespace korvalin::platform
