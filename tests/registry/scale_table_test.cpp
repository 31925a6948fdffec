/*
 * Tests ABRE_DBF, which opens the MEDROVA scale table from the current folder and makes it the
 * current work area. On first use it builds MEDROVA.CDX with a tag "1" ordering the records by
 * MARCA, and afterwards it reuses that index untouched. A missing table and a table locked by
 * another process each end the program with code 0 after a box. A damaged table, a damaged index
 * or a table lacking one of the scale record's fields instead ends it with code 1 and a
 * Windows-1252 error.log. Each test runs in a fresh temporary folder made current, with
 * FakeServices collecting the boxes. The death tests run ABRE_DBF in a child process, whose boxes
 * reach the parent only as stderr lines written by reportBoxes.
 */
#include "registry/scale_table.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/cp1252_literal.h"
#include "platform/table/table.h"
#include "platform/text.h"
#include "registry/scale_record.h"
#include "support/fakes.h"
#include "support/temp_folder.h"

namespace korvalin::registry {
namespace {

namespace fs = std::filesystem;
namespace table = platform::table;
using namespace korvalin::literals;
using testing::BoxKind;

// A file that cannot be opened leaves the stream failed, so the iterator pair reads nothing and
// the result is an empty string.
std::string readAll(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// The records are numbered from 1 in list order, so natural order and MARCA order can differ. For
// example, {"ZETA","ALFA","MEIO"} gives NUMERO 1, 2, 3 with ZETA first on disk, while MARCA order
// starts at ALFA. Every area is closed at the end so that ABRE_DBF opens the file itself.
void makeScaleTable(const std::vector<std::string>& names) {
    table::createTable("MEDROVA.DBF", installedLayout());
    table::WorkArea& t = table::use("MEDROVA");
    int n = 0;
    for (const auto& name : names) {
        t.appendBlank();
        t.write("NUMERO", ++n);
        t.write("MARCA", name);
    }
    table::closeAll();
}

class AbreDbf : public ::testing::Test {
protected:
    // here is built from tmp's path, so it must stay declared after tmp; members are constructed
    // in declaration order.
    testing::TempFolder tmp;
    testing::CurrentFolder here{tmp.path()};
    testing::FakeServices fx;

    // In the dying child, each box is reported on stderr so that the parent can see it.
    void reportBoxes() {
        // Each box becomes one line "box:<kind>:<text>:<title>", which the EXPECT_EXIT patterns
        // match. The text is converted from Windows-1252 to UTF-8 because those patterns are UTF-8
        // literals. Any kind other than Stop and Information prints as "question".
        fx.boxes.onShow = [](const testing::ShownBox& b) {
            std::fprintf(stderr, "box:%s:%s:%s\n", b.kind == BoxKind::Stop ? "stop" : b.kind == BoxKind::Information ? "info" : "question",
                         text::cp1252ToUtf8(b.text).c_str(), b.title.c_str());
        };
    }
    // Closing every area lets the temporary folder go away without an open table in it.
    void TearDown() override { table::closeAll(); }
};

TEST_F(AbreDbf, CreatesTheIndexOnceAndUsesItUnchangedAfterwards) {
    makeScaleTable({"ZETA", "ALFA", "MEIO"});
    ABRE_DBF();
    table::WorkArea* t = table::current();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->alias(), "MEDROVA");
    EXPECT_EQ(t->order(), "1");
    ASSERT_TRUE(fs::exists("MEDROVA.CDX"));
    t->goTop();
    EXPECT_EQ(text::trimmedRight(t->text("MARCA")), "ALFA");
    EXPECT_TRUE(t->seek("MEIO"));
    // Both the bytes and the write time are kept, so the second call is shown neither to rewrite
    // the index nor to touch it with identical content.
    std::string first = readAll("MEDROVA.CDX");
    auto stamp = fs::last_write_time("MEDROVA.CDX");
    ABRE_DBF();
    EXPECT_EQ(readAll("MEDROVA.CDX"), first);
    EXPECT_EQ(fs::last_write_time("MEDROVA.CDX"), stamp);
    EXPECT_EQ(table::current()->order(), "1");
    EXPECT_TRUE(fx.boxes.shown.empty());
}

// An index made outside ABRE_DBF, with "NUM" as its first tag, keeps "NUM" in control even though
// a tag "1" exists. goTop therefore lands on NUMERO 1 (record "B"), not on "A".
TEST_F(AbreDbf, TheFirstTagOfAnExistingIndexControlsWhateverItIs) {
    makeScaleTable({"B", "A"});
    table::WorkArea& t = table::use("MEDROVA");
    t.createTag("NUM", "NUMERO");
    t.createTag("1", "MARCA");
    table::closeAll();
    ABRE_DBF();
    EXPECT_EQ(table::current()->order(), "NUM");
    table::current()->goTop();
    EXPECT_EQ(table::current()->number("NUMERO").value, 1);
}

TEST_F(AbreDbf, EmptyTableOpens) {
    makeScaleTable({});
    ABRE_DBF();
    table::current()->goTop();
    EXPECT_TRUE(table::current()->eof());
    EXPECT_EQ(table::current()->visibleCount(), 0u);
}

TEST_F(AbreDbf, MissingTableStopsWithTheMessageAndEndsWithCodeZero) {
    reportBoxes();
    // EXPECT_EXIT runs ABRE_DBF in a child; the parent checks the exit code and searches the
    // child's stderr for the box line that reportBoxes printed.
    EXPECT_EXIT(ABRE_DBF(), ::testing::ExitedWithCode(0),
                "box:stop:Não foi possivel Localizar o Arquivo de Lista de Medrovas, a Reinstalação do Sistema "
                "Resolve o Problema:Aviso do Sistema");
    EXPECT_FALSE(fs::exists("MEDROVA.CDX"));
    EXPECT_FALSE(fs::exists("error.log"));
}

TEST_F(AbreDbf, TableHeldByAnotherProcessShowsTheInformationMessage) {
    makeScaleTable({"A"});
    // The exclusive lock is taken in this process and held until close, after the child has run,
    // so ABRE_DBF meets a table that someone else holds.
    int fd = ::open("MEDROVA.DBF", O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    reportBoxes();
    EXPECT_EXIT(ABRE_DBF(), ::testing::ExitedWithCode(0),
                "box:info:Erro ao tentar abrir a tabela: MEDROVA, O sistema não pode iniciar, Favor revisar:Aviso do Sistema");
    ::close(fd);
    EXPECT_FALSE(fs::exists("error.log"));
}

TEST_F(AbreDbf, DamagedFilesEndThroughTheErrorLog) {
    struct Case {
        const char* name;
        void (*damage)();
    };
    const Case cases[] = {
        {"table that is not a table", [] { std::ofstream("MEDROVA.DBF") << "garbage"; }},
        {"record length that does not match",
         [] {
             makeScaleTable({"A"});
             std::fstream f("MEDROVA.DBF", std::ios::in | std::ios::out | std::ios::binary);
             // Offset 10 of a dBASE header holds the 16-bit little-endian record length;
             // overwriting its low byte with 99 makes it disagree with the sum of the field
             // widths.
             f.seekp(10);
             f.put(static_cast<char>(99));
         }},
        {"index that is not an index",
         [] {
             makeScaleTable({"A"});
             std::ofstream("MEDROVA.CDX") << std::string(2048, 'x');
         }},
        // The records begin where the field list ends; read from the header's length
        // every field would come shifted by a byte.
        {"header length one byte longer than the field list",
         [] {
             makeScaleTable({"INDICADOR"});
             std::fstream f("MEDROVA.DBF", std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(8);
             // The length is a 32-byte file header plus eleven 32-byte field descriptors plus the
             // terminator byte, plus one extra byte: 32 + 352 + 1 + 1 = 386. It is written
             // little-endian at offset 8.
             std::uint16_t length = 32 + 11 * 32 + 1 + 1;
             f.put(static_cast<char>(length & 0xFF)).put(static_cast<char>(length >> 8));
         }},
    };
    // Each case starts from a folder with no table, index or log, so nothing from the previous
    // case affects it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove("MEDROVA.DBF");
        fs::remove("MEDROVA.CDX");
        fs::remove("error.log");
        c.damage();
        reportBoxes();
        // reportBoxes is active, so "^$" on stderr also shows that no box was shown before the
        // exit.
        EXPECT_EXIT(ABRE_DBF(), ::testing::ExitedWithCode(1), "^$");
        EXPECT_TRUE(fs::exists("error.log"));
        EXPECT_FALSE(readAll("error.log").empty());
    }
}

// A file of the pack's name beside the table (a copy put there by hand, a sync tool's)
// is no interrupted pack: the table opens as it is.
TEST_F(AbreDbf, AStrayNewTableBesideTheTableIsLeftAlone) {
    {
        // The stray copy is made in another folder and copied into tmp. It holds one record while
        // the real table holds three, so a count of 3 shows that the real table was opened. The
        // unchanged stray bytes show that it was not consumed.
        testing::TempFolder other;
        testing::CurrentFolder there(other.path());
        makeScaleTable({"UM SO"});
        fs::copy_file("MEDROVA.DBF", tmp / "MEDROVA.DBF.new");
    }
    makeScaleTable({"ALFA", "BRAVO", "CHARLIE"});
    std::string stray = readAll("MEDROVA.DBF.new");
    ABRE_DBF();
    EXPECT_EQ(table::current()->visibleCount(), 3u);
    table::closeAll();
    EXPECT_EQ(readAll("MEDROVA.DBF.new"), stray);
}

// A table made elsewhere may lay the fields out as it likes; only the eleven names and
// their kinds count.
TEST_F(AbreDbf, OtherWidthsOrderAndFurtherFieldsOpen) {
    // The layout is reversed, three fields get other widths or kinds (DIVISOR becomes 'F' 8,3) and
    // two unknown fields are appended. The index tag "1" is still made and no box appears.
    std::vector<table::FieldInfo> fields = installedLayout();
    std::reverse(fields.begin(), fields.end());
    for (table::FieldInfo& f : fields) {
        if (f.name == "MARCA") f.width = 30;
        if (f.name == "DIVISOR") f = {"DIVISOR", 'F', 8, 3};
        if (f.name == "NUMERO") f.width = 6;
    }
    fields.push_back({"OBS", 'C', 10, 0});
    fields.push_back({"DATA", 'D', 8, 0});
    table::createTable("MEDROVA.DBF", fields);
    ABRE_DBF();
    EXPECT_EQ(table::current()->order(), "1");
    EXPECT_TRUE(fx.boxes.shown.empty());
}

TEST_F(AbreDbf, ATableWithoutTheScaleRecordsFieldsEndsAtTheOpening) {
    struct Case {
        const char* what;
        void (*change)(std::vector<table::FieldInfo>&);
        const char* logged;
    };
    // The changes assume installedLayout puts NUMERO first, MARCA at 1, PORTA at 3, ENVIA1 at 9
    // and ENVIA2 last. Each change either drops one field or gives it a kind the check rejects.
    const Case cases[] = {
        {"no ENVIA2", [](auto& f) { f.pop_back(); }, "A tabela MEDROVA não tem o campo ENVIA2"},
        {"no NUMERO", [](auto& f) { f.erase(f.begin()); }, "A tabela MEDROVA não tem o campo NUMERO"},
        {"numeric MARCA", [](auto& f) { f[1] = {"MARCA", 'N', 10, 0}; }, "O campo MARCA da tabela MEDROVA não é de caracteres"},
        {"logical ENVIA1", [](auto& f) { f[9] = {"ENVIA1", 'L', 1, 0}; }, "O campo ENVIA1 da tabela MEDROVA não é de caracteres"},
        {"text NUMERO", [](auto& f) { f[0] = {"NUMERO", 'C', 3, 0}; }, "O campo NUMERO da tabela MEDROVA não é numérico"},
        {"date PORTA", [](auto& f) { f[3] = {"PORTA", 'D', 8, 0}; }, "O campo PORTA da tabela MEDROVA não é numérico"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : {"MEDROVA.DBF", "MEDROVA.CDX", "error.log"}) fs::remove(f);
        std::vector<table::FieldInfo> fields = installedLayout();
        c.change(fields);
        table::createTable("MEDROVA.DBF", fields);
        {
            table::WorkArea& t = table::use("MEDROVA");
            // One blank record is added so the table is not empty. Its bytes are taken after
            // closing, so the comparison shows that ABRE_DBF wrote nothing to it.
            t.appendBlank();
            table::closeAll();
        }
        std::string before = readAll("MEDROVA.DBF");
        reportBoxes();
        EXPECT_EXIT(ABRE_DBF(), ::testing::ExitedWithCode(1), "^$");
        // error.log is Windows-1252, so the expected message is converted from the UTF-8 literal
        // before searching.
        EXPECT_NE(readAll("error.log").find(std::string(text::utf8ToCp1252(c.logged))), std::string::npos)
            << readAll("error.log");
        EXPECT_FALSE(fs::exists("MEDROVA.CDX")) << "no index is made for such a table";
        EXPECT_EQ(readAll("MEDROVA.DBF"), before);
    }
}

// The fields are checked before the index is read: a table without one of them is
// reported as such whatever its index is like.
TEST_F(AbreDbf, AMissingFieldIsFoundBeforeADamagedIndex) {
    std::vector<table::FieldInfo> fields = installedLayout();
    fields.pop_back();
    table::createTable("MEDROVA.DBF", fields);
    // A garbage index sits beside a table lacking ENVIA2; the log must still name the missing
    // field.
    std::ofstream("MEDROVA.CDX") << std::string(2048, 'x');
    EXPECT_EXIT(ABRE_DBF(), ::testing::ExitedWithCode(1), "^$");
    EXPECT_NE(readAll("error.log").find("A tabela MEDROVA não tem o campo ENVIA2"_w), std::string::npos) << readAll("error.log");
}

// error.log is Windows-1252 throughout: the engine's own descriptions and the
// operating system's, not only the frame around them.
TEST_F(AbreDbf, EngineFailuresReachTheErrorLogInWindows1252) {
    struct Case {
        const char* name;
        void (*damage)();
        const char* description;
    };
    const Case cases[] = {
        {"index that is not an index", [] { std::ofstream("MEDROVA.CDX") << std::string(2048, 'x'); },
         "Descri\xE7\xE3o.: Arquivo de \xEDndice danificado: tamanho de chave inv\xE1lido\r\n"},
        // The index cannot take the place of a folder of its name: the operating system
        // refuses, and says why in the program's language.
        {"folder in the index's place", [] { fs::create_directory("MEDROVA.CDX"); },
         "Descri\xE7\xE3o.: Erro de arquivo: erro ao renomear MEDROVA.CDX: \xE9 uma pasta\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all is needed because the second case leaves a folder named MEDROVA.CDX. The .tmp
        // name is cleared too, so each case starts from the table alone.
        fs::remove_all("MEDROVA.CDX");
        fs::remove("MEDROVA.CDX.tmp");
        fs::remove("error.log");
        makeScaleTable({"A"});
        c.damage();
        EXPECT_EXIT(ABRE_DBF(), ::testing::ExitedWithCode(1), "^$");
        std::string log = readAll("error.log");
        EXPECT_NE(log.find(c.description), std::string::npos) << text::cp1252ToUtf8(log);
        // 0xC3 is the first byte of UTF-8 for every letter from U+00C0 to U+00FF, so the accented
        // words above would bring it in if the log carried UTF-8.
        EXPECT_EQ(log.find('\xC3'), std::string::npos) << "UTF-8 in error.log";
        // makeScaleTable makes the table anew in each case, so it is removed here.
        fs::remove("MEDROVA.DBF");
    }
}

}  // namespace
}  // namespace korvalin::registry
