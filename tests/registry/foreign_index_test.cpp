// Scale tables whose MEDROVA.CDX another writer of the public layout made: the start-up's
// opening takes tag "1" as the order, lists the models in rank order, and leaves both
// files as they were when nothing is edited.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/table/table.h"
#include "platform/text.h"
#include "registry/scale_table.h"
#include "support/fakes.h"
#include "support/temp_folder.h"

namespace korvalin::registry {
namespace {

namespace fs = std::filesystem;
namespace table = platform::table;

const fs::path kFixtures = fs::path(KORVALIN_SOURCE_DIR) / "tests" / "fixtures" / "foreign-cdx";

std::string readAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

struct Model {
    std::string marca;
    std::uint32_t recno;
};

// Every record's MARCA in record order, read with no order controlling.
std::vector<Model> inRecordOrder(table::WorkArea& a) {
    std::vector<Model> models;
    a.setOrder("");
    for (a.goTop(); !a.eof(); a.skip()) models.push_back({a.text("MARCA"), a.recNo()});
    a.setOrder("1");
    return models;
}

class ForeignIndex : public ::testing::TestWithParam<const char*> {
protected:
    testing::TempFolder tmp;
    testing::CurrentFolder here{tmp.path()};
    testing::FakeServices fx;

    void TearDown() override { table::closeAll(); }
};

TEST_P(ForeignIndex, OpensInTagOneListsInRankOrderAndStaysUnchanged) {
    const fs::path source = kFixtures / GetParam();
    for (const char* file : {"MEDROVA.DBF", "MEDROVA.CDX"}) fs::copy_file(source / file, file);

    ABRE_DBF();
    table::WorkArea& area = scaleTable();
    EXPECT_EQ(area.order(), "1");
    ASSERT_FALSE(area.tags().empty());
    EXPECT_EQ(area.tags().front().name, "1");
    EXPECT_EQ(area.tags().front().expression, "MARCA");

    std::vector<Model> expected = inRecordOrder(area);
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Model& a, const Model& b) { return text::compare(a.marca, b.marca) < 0; });
    std::vector<Model> listed;
    for (area.goTop(); !area.eof(); area.skip()) listed.push_back({area.text("MARCA"), area.recNo()});
    ASSERT_EQ(listed.size(), expected.size());
    EXPECT_EQ(listed.size(), area.recordCount());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].marca, expected[i].marca) << "position " << i;
        EXPECT_EQ(listed[i].recno, expected[i].recno) << "position " << i;
    }
    for (const Model& m : expected) {
        EXPECT_TRUE(area.seek(m.marca)) << m.marca;
        EXPECT_EQ(area.text("MARCA"), m.marca);
    }

    table::closeAll();
    for (const char* file : {"MEDROVA.DBF", "MEDROVA.CDX"})
        EXPECT_EQ(readAll(file), readAll(source / file)) << file << " changed";
}

INSTANTIATE_TEST_SUITE_P(MadeElsewhere, ForeignIndex, ::testing::Values("shipped", "two-tags", "many"));

// The 600 names of "many" include the Windows-1252 letter Ç, which ranks among the As.
TEST(ForeignIndexMany, CedillaRanksAmongTheAs) {
    testing::TempFolder tmp;
    testing::CurrentFolder here{tmp.path()};
    testing::FakeServices fx;
    for (const char* file : {"MEDROVA.DBF", "MEDROVA.CDX"}) fs::copy_file(kFixtures / "many" / file, file);
    ABRE_DBF();
    std::vector<char> letters;
    table::WorkArea& area = scaleTable();
    for (area.goTop(); !area.eof(); area.skip()) {
        char letter = area.text("MARCA")[7];  // "MODELO <letter> <number>"
        if (letters.empty() || letters.back() != letter) letters.push_back(letter);
    }
    table::closeAll();
    auto cedilla = std::find(letters.begin(), letters.end(), '\xC7');
    ASSERT_NE(cedilla, letters.end());
    ASSERT_NE(cedilla, letters.begin());
    EXPECT_EQ(*(cedilla - 1), 'A');
    ASSERT_NE(cedilla + 1, letters.end());
    EXPECT_EQ(*(cedilla + 1), 'B');
}

}  // namespace
}  // namespace korvalin::registry
