// The index file's bytes do not depend on how the keys are held in memory: a table built
// and edited the same way gives the same file, byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/table/table.h"
#include "support/file_contents.h"
#include "support/temp_folder.h"

namespace korvalin::platform::table {
namespace {

namespace fs = std::filesystem;
using testing::CurrentFolder;
using testing::TempFolder;

TEST(IndexBytes, ATableBuiltAndEditedGivesTheKnownFile) {
    TempFolder tmp;
    CurrentFolder here{tmp.path()};
    createTable("T.DBF", {{"NUMERO", 'N', 5, 1}, {"MARCA", 'C', 40, 0}});
    WorkArea& t = use("T.DBF", "T");
    // Letters with and without rank, both cases, names longer than sixteen bytes that
    // share their beginning, blanks in front, equal names.
    const char* parts[] = {"TOLEDO", "toledo", "\xC7" "ELTA", "\xE7" "elta",
                           "BALAN\xC7" "A ELETR\xD4NICA DIGITAL DE BANCADA",
                           "Balan\xe7" "a eletr\xf4nica digital de bancada", "FILIZOLA", "URANO", "  espa\xe7o", "#1",
                           "zz", "\xFF", "A", "a"};
    for (int i = 0; i < 700; ++i) {
        t.appendBlank();
        std::string name = std::string(parts[(i * 7) % 14]) + " " + std::to_string((i * 37) % 101);
        if (i % 5 == 0) name = parts[i % 14];
        t.write("MARCA", name);
        t.write("NUMERO", (i % 2 ? -1 : 1) * ((i * 13) % 997) / 10.0);
    }
    t.createTag("1", "MARCA");
    t.createTag("NUM", "NUMERO");
    t.setOrder("1");
    for (std::uint32_t r = 1; r <= 700; r += 9) {
        t.goTo(r);
        t.write("MARCA", "EDITADO " + std::to_string(r % 4));
        t.write("NUMERO", r * 1.5);
    }
    t.commit();
    closeAll();
    const std::string want =
        testing::fileContents(fs::path(KORVALIN_SOURCE_DIR) / "tests" / "fixtures" / "index-bytes" / "T.CDX");
    ASSERT_EQ(want.size(), 13824u);
    const std::string got = testing::fileContents(tmp / "T.CDX");
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "the index file's bytes changed";
}

}  // namespace
}  // namespace korvalin::platform::table
