// The registry's add and delete on the installed scale table, in a process that is
// killed at any file call (the write at which it dies torn or not), and in a shared
// folder whose files belong to another user. Whatever happens, every committed model
// is there exactly once afterwards, and an added model is there whole or not at all.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/table/table.h"
#include "platform/text.h"
#include "registry/registry.h"
#include "registry/scale_record.h"
#include "registry/scale_table.h"
#include "support/child_process.h"
#include "support/dying_file_system.h"
#include "support/fakes.h"
#include "support/file_identity.h"
#include "support/temp_folder.h"

namespace korvalin::registry {
namespace {

namespace fs = std::filesystem;
namespace table = platform::table;
using testing::DyingFileSystem;

// Every visible model in MARCA order, each as all of its fields.
std::vector<std::string> models() {
    table::WorkArea& t = table::use("MEDROVA", "CHECK");
    t.openIndex("MEDROVA.CDX");
    std::vector<std::string> rows;
    for (t.goTop(); !t.eof(); t.skip()) {
        std::string row;
        for (int i = 0; i < t.fieldCount(); ++i) row += t.text(i) + "|";
        EXPECT_TRUE(t.seek(t.text("MARCA"))) << row;
        rows.push_back(text::cp1252ToUtf8(row));
        t.goTo(t.recNo());
    }
    table::closeAll();
    return rows;
}

class RegistryFaults : public ::testing::Test {
protected:
    testing::TempFolder tmp;
    testing::CurrentFolder here{tmp.path()};
    testing::FakeServices fx;

    void SetUp() override { fresh(); }
    void TearDown() override { table::closeAll(); }

    // The installed table with its index, as the program leaves it after its first start.
    void fresh() {
        for (const auto& e : fs::directory_iterator(tmp.path())) fs::remove(e.path());
        fs::copy_file(fs::path(KORVALIN_SOURCE_DIR) / "resources" / "MEDROVA.DBF", "MEDROVA.DBF");
        ABRE_DBF();
        table::closeAll();
    }

    std::vector<std::string> files() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(tmp.path())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Runs the command in a child that opens the table as the program does and dies at
    // its k-th file call; true when the command ran to its end instead.
    bool dieAt(long k, std::size_t torn, void (*command)(), const std::function<void()>& before = {}) {
        int code = testing::runInChild([&] {
            DyingFileSystem dying;
            ABRE_DBF();
            if (before) before();
            dying.arm(k, torn);
            command();
            return 0;
        });
        EXPECT_TRUE(code == 0 || code == DyingFileSystem::kDied) << "exit code " << code;
        return code == 0;
    }

    // Kills the command at every one of its file calls, with each of these tears of
    // the write it dies in, and checks what the next start finds.
    void killAtEveryCall(void (*command)(), const std::vector<std::vector<std::string>>& allowed,
                         const std::function<void()>& before = {}) {
        for (std::size_t torn : {std::size_t{0}, std::size_t{1}, std::size_t{60}}) {
            for (long k = 1;; ++k) {
                SCOPED_TRACE("killed at call " + std::to_string(k) + ", write torn after " + std::to_string(torn));
                fresh();
                bool finished = dieAt(k, torn, command, before);
                std::vector<std::string> now = models();
                EXPECT_TRUE(std::find(allowed.begin(), allowed.end(), now) != allowed.end())
                    << now.size() << " models: " << ::testing::PrintToString(now);
                if (::testing::Test::HasFailure() || finished) break;
                ASSERT_LT(k, 200);
            }
        }
    }
};

TEST_F(RegistryFaults, AModelAddedByAKilledProcessIsThereWholeOrNotAtAll) {
    std::vector<std::string> before = models();
    ABRE_DBF();
    CAD_MDV();
    table::closeAll();
    std::vector<std::string> after = models();
    ASSERT_EQ(after.size(), before.size() + 1);
    fresh();
    killAtEveryCall(CAD_MDV, {before, after});
}

TEST_F(RegistryFaults, AModelDeletedByAKilledProcessIsGoneOrThereAndNoOtherChanges) {
    // Model 18 first: the highlighted row when the grid shows it.
    auto highlight18 = [] {
        table::WorkArea& t = scaleTable();
        for (t.goTop(); !t.eof() && t.number("NUMERO").value != 18; t.skip()) {
        }
    };
    std::vector<std::string> before = models();
    ABRE_DBF();
    highlight18();
    DEL_MDV();
    table::closeAll();
    std::vector<std::string> after = models();
    ASSERT_EQ(after.size(), before.size() - 1);
    fresh();
    killAtEveryCall(DEL_MDV, {before, after}, highlight18);
    // What a death left behind is gone after the next delete that runs to its end.
    fresh();
    dieAt(20, 0, DEL_MDV, highlight18);
    EXPECT_TRUE(dieAt(1000, 0, DEL_MDV, highlight18));
    EXPECT_EQ(files(), (std::vector<std::string>{"MEDROVA.CDX", "MEDROVA.DBF"}));
}

// A shared bench folder: mode 1777, the table files another user's and open to all.
TEST_F(RegistryFaults, DeletingInASharedFolderWhereAnotherUserOwnsTheTableKeepsTheProgramRunning) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give the files to another user";
    std::vector<std::string> before = models();
    for (const char* name : {"MEDROVA.DBF", "MEDROVA.CDX"}) {
        ASSERT_EQ(::chown(name, 12345, 12345), 0);
        ASSERT_EQ(::chmod(name, 0666), 0);
    }
    ASSERT_EQ(::chmod(tmp.path().c_str(), 01777), 0);
    int code = testing::runAsOtherUser(tmp.path(), [] {
        ABRE_DBF();
        table::WorkArea& t = scaleTable();
        for (int numero : {24, 23}) {
            for (t.goTop(); !t.eof() && t.number("NUMERO").value != numero; t.skip()) {
            }
            DEL_MDV();
        }
        table::closeAll();
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(files(), (std::vector<std::string>{"MEDROVA.CDX", "MEDROVA.DBF"})) << "no error.log, nothing left behind";
    EXPECT_EQ(models().size(), before.size() - 2);
    ::chmod(tmp.path().c_str(), 0755);
}

}  // namespace
}  // namespace korvalin::registry
