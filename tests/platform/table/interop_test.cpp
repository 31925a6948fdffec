// Our files read by independent xBase tools from Debian, and a table made by one of them
// read by us. Each test is skipped when its tool is not installed.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/table/table.h"
#include "support/temp_folder.h"

namespace korvalin::platform::table {
namespace {

namespace fs = std::filesystem;

std::string run(const std::string& cmd, int* status = nullptr) {
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        std::array<char, 4096> buf;
        std::size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
        int st = ::pclose(p);
        if (status) *status = st;
    }
    return out;
}

bool havePython(const char* module) {
    if (!fs::exists("/usr/bin/python3")) return false;
    int st = -1;
    run(std::string("/usr/bin/python3 -c 'import ") + module + "' 2>/dev/null", &st);
    return st == 0;
}

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

class Interop : public ::testing::Test {
protected:
    testing::TempFolder tmp;
    testing::CurrentFolder here{tmp.path()};
    void TearDown() override { closeAll(); }

    // Three records, the second deleted; accents in Windows-1252.
    void makeSmallTable() {
        createTable("OURS.DBF", {{"NUMERO", 'N', 3, 0}, {"MARCA", 'C', 40, 0}, {"DIVISOR", 'N', 6, 2}});
        WorkArea& t = use("OURS");
        const char* names[] = {"BALAN\xC7" "A UM", "APAGADA", "\xC1GUA"};
        for (int i = 0; i < 3; ++i) {
            t.appendBlank();
            t.write("NUMERO", i + 1);
            t.write("MARCA", names[i]);
            t.write("DIVISOR", 1.5 * (i + 1));
        }
        t.goTo(2);
        t.markDeleted();
        t.createTag("1", "MARCA");
        closeAll();
    }
};

TEST_F(Interop, OurTableIsReadByXBaseDbfDump) {
    if (!fs::exists("/usr/bin/dbf_dump")) GTEST_SKIP() << "dbf_dump (libdbd-xbase-perl) not installed";
    makeSmallTable();
    std::vector<std::string> out = lines(run("/usr/bin/dbf_dump OURS.DBF"));
    ASSERT_EQ(out.size(), 2u);  // the deleted record is left out
    EXPECT_EQ(out[0], "1:BALAN\xC7" "A UM:1.5");
    EXPECT_EQ(out[1], "3:\xC1GUA:4.5");
    std::string info = run("/usr/bin/dbf_dump --info OURS.DBF");
    EXPECT_NE(info.find("MARCA"), std::string::npos);
}

TEST_F(Interop, OurTableIsReadByDbfread) {
    if (!havePython("dbfread")) GTEST_SKIP() << "python3-dbfread not installed";
    makeSmallTable();
    std::string out = run(
        "/usr/bin/python3 -c \"import dbfread; t = dbfread.DBF('OURS.DBF');"
        "print([(f.name, f.type, f.length, f.decimal_count) for f in t.fields]);"
        "print([tuple(r.values()) for r in t])\"");
    EXPECT_EQ(out,
              "[('NUMERO', 'N', 3, 0), ('MARCA', 'C', 40, 0), ('DIVISOR', 'N', 6, 2)]\n"
              "[(1, 'BALANÇA UM', 1.5), (3, 'ÁGUA', 4.5)]\n");
}

TEST_F(Interop, OurIndexIsWalkedByXBaseInOurOrder) {
    if (!fs::exists("/usr/bin/index_dump")) GTEST_SKIP() << "index_dump (libdbd-xbase-perl) not installed";
    createTable("BIG.DBF", {{"MARCA", 'C', 30, 0}});
    WorkArea& t = use("BIG");
    std::mt19937 rng(11);
    const char letters[] = "ABCZabcz\xC7\xE7\xC9 0";
    for (int i = 0; i < 4000; ++i) {
        std::string name;
        for (int k = 0, n = 1 + static_cast<int>(rng() % 12); k < n; ++k) name += letters[rng() % (sizeof letters - 1)];
        t.appendBlank();
        t.write("MARCA", "K" + name);
    }
    t.createTag("1", "MARCA");
    std::vector<std::uint32_t> ours = t.visibleRecords();
    closeAll();
    std::vector<std::string> out = lines(run("/usr/bin/index_dump -type=char BIG.CDX 1"));
    ASSERT_EQ(out.size(), ours.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::string recno = out[i].substr(out[i].find_last_of(' ') + 1);
        ASSERT_EQ(std::stoul(recno), ours[i]) << "line " << i << ": " << out[i];
    }
}

TEST_F(Interop, TableMadeByPythonDbfIsReadKeptAndPackedByUs) {
    if (!havePython("dbf")) GTEST_SKIP() << "python3-dbf not installed";
    int st = -1;
    run("/usr/bin/python3 - <<'EOF'\n"
        "import dbf\n"
        "t = dbf.Table('ELSE.DBF', 'NUMERO N(3,0); MARCA C(20); PRECO N(8,2)', dbf_type='db3', codepage='cp850')\n"
        "t.open(dbf.READ_WRITE)\n"
        "for r in [(1, 'ZETA', 1.5), (2, 'APAGADA', 2.25), (3, 'ALFA', 3.0)]:\n"
        "    t.append(r)\n"
        "dbf.delete(t[1])\n"
        "t.close()\n"
        "EOF",
        &st);
    ASSERT_EQ(st, 0);
    WorkArea& t = use("ELSE");
    ASSERT_EQ(t.fieldCount(), 3);
    EXPECT_EQ(t.field(2).width, 8);
    EXPECT_EQ(t.field(2).decimals, 2);
    EXPECT_EQ(t.visibleCount(), 2u);
    t.createTag("1", "MARCA");
    t.goTop();
    EXPECT_EQ(t.text("MARCA"), "ALFA                ");
    EXPECT_EQ(t.number("PRECO").value, 3.0);
    t.pack();
    t.goBottom();
    EXPECT_EQ(t.recNo(), 1u);
    closeAll();
    // The code-page mark that the other tool wrote (0x02, code page 850) stays.
    std::ifstream f("ELSE.DBF", std::ios::binary);
    f.seekg(29);
    EXPECT_EQ(f.get(), 0x02);
    std::string out = run("/usr/bin/python3 -c \"import dbf; t = dbf.Table('ELSE.DBF'); t.open(); print([tuple(r) for r in t])\"");
    EXPECT_EQ(out, "[(1, 'ZETA                ', 1.5), (3, 'ALFA                ', 3.0)]\n");
}

// Another tool changes a name without knowing of the index: the tag no longer agrees with
// the table, and the next open rebuilds it from the records.
TEST_F(Interop, NameChangedByAnotherToolIsFoundAfterTheNextOpen) {
    if (!havePython("dbf")) GTEST_SKIP() << "python3-dbf not installed";
    makeSmallTable();
    int st = -1;
    run("/usr/bin/python3 - <<'EOF'\n"
        "import dbf\n"
        "t = dbf.Table('OURS.DBF')\n"
        "t.open(dbf.READ_WRITE)\n"
        "with t[2] as r:\n"
        "    r.marca = 'NOVO NOME'\n"
        "t.close()\n"
        "EOF",
        &st);
    ASSERT_EQ(st, 0);
    WorkArea& t = use("OURS");
    t.openIndex("OURS.CDX");
    ASSERT_TRUE(t.seek("NOVO NOME"));
    EXPECT_EQ(t.recNo(), 3u);
    EXPECT_FALSE(t.seek("\xC1GUA"));
}

}  // namespace
}  // namespace korvalin::platform::table
