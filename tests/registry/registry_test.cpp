#include "registry/registry.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/cp1252_literal.h"
#include "platform/table/file_io.h"
#include "platform/table/table.h"
#include "platform/text.h"
#include "registry/scale_record.h"
#include "registry/scale_table.h"
#include "support/fakes.h"
#include "support/temp_folder.h"

namespace korvalin::registry {
namespace {

namespace fs = std::filesystem;
namespace table = platform::table;
using namespace korvalin::literals;
using testing::BoxKind;
using testing::ShownBox;

struct Model {
    std::string marca;
    int numero;
};

std::string readAll(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

std::string marca(table::WorkArea& a) { return text::trimmedRight(a.text("MARCA")); }

// Models in record order, opened the way the program opens the scale table.
class Registry : public ::testing::Test {
protected:
    testing::TempFolder tmp;
    testing::CurrentFolder here{tmp.path()};
    testing::FakeServices fx;

    void open(const std::vector<Model>& models) {
        table::createTable("MEDROVA.DBF", installedLayout());
        table::WorkArea& t = table::use("MEDROVA");
        for (const Model& m : models) {
            t.appendBlank();
            t.write("NUMERO", m.numero);
            t.write("MARCA", m.marca);
        }
        table::closeAll();
        ABRE_DBF();
    }
    table::WorkArea& area() { return *table::select("MEDROVA"); }
    // The record that CAD_MDV has just appended: the last one in the file.
    void goToNewest() { area().goTo(area().recordCount()); }

    void TearDown() override { table::closeAll(); }
};

TEST_F(Registry, AddedModelIsNumberedAfterTheGreatestName) {
    struct Case {
        const char* what;
        std::vector<Model> models;
        int expected;
    };
    const Case cases[] = {
        {"empty table", {}, 1},
        {"greatest name, not greatest number", {{"A MODEL", 30}, {"Z MODEL", 5}}, 6},
        {"equal names: the highest record number", {{"X", 7}, {"X", 3}, {"B", 50}}, 4},
        {"order of the cp850 letter table, not of bytes", {{"\xC7" "A", 40}, {"B", 8}}, 9},  // Ç ranks among the As
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("MEDROVA.DBF");
        fs::remove("MEDROVA.CDX");
        open(c.models);
        CAD_MDV();
        goToNewest();
        EXPECT_EQ(area().number("NUMERO").value, c.expected);
        table::closeAll();
    }
    EXPECT_TRUE(fx.boxes.shown.empty());
}

TEST_F(Registry, AddedModelHasTheDefaultsAndTheFirstRecordBecomesCurrent) {
    open({{"BETA", 2}, {"ALFA", 9}});
    CAD_MDV();
    EXPECT_EQ(marca(area()), "ALFA") << "the first record in MARCA order is current";
    goToNewest();
    EXPECT_EQ(area().text("MARCA"), std::string("DIGITE AQUI O NOME DA MEDROVA") + std::string(11, ' '));
    EXPECT_EQ(area().number("NUMERO").value, 3);
    EXPECT_EQ(area().number("PORTA").value, 1);
    EXPECT_EQ(area().number("MILESEG").value, 100);
    EXPECT_EQ(area().number("DIVISOR").value, 1);
    for (const char* zero : {"BAUD", "WORDBIT", "STOPBIT", "TOTALBIT"}) EXPECT_EQ(area().number(zero).value, 0) << zero;
    EXPECT_EQ(area().text("ENVIA1"), std::string(20, ' '));
    EXPECT_EQ(area().text("ENVIA2"), std::string(20, ' '));
    // On disk at once: another reading of the file sees it.
    table::closeAll();
    table::WorkArea& again = table::use("MEDROVA");
    EXPECT_EQ(again.recordCount(), 3u);
}

TEST_F(Registry, TwoAdditionsShareANumberUnlessTheDefaultNameSortsLast) {
    open({{"ALFA", 4}, {"ZETA", 10}});
    CAD_MDV();
    CAD_MDV();
    area().goTo(3);
    EXPECT_EQ(area().number("NUMERO").value, 11);
    area().goTo(4);
    EXPECT_EQ(area().number("NUMERO").value, 11);
    table::closeAll();

    fs::remove("MEDROVA.DBF");
    fs::remove("MEDROVA.CDX");
    open({{"ALFA", 4}, {"BETA", 10}});
    CAD_MDV();
    CAD_MDV();
    area().goTo(3);
    EXPECT_EQ(area().number("NUMERO").value, 11);
    area().goTo(4);
    EXPECT_EQ(area().number("NUMERO").value, 12);
}

TEST_F(Registry, DeletingAboveSeventeenRemovesTheRecordFromTheFile) {
    open({{"MODELO DEZOITO", 18}, {"ALFA", 1}, {"MODELO DEZESSETE", 17}});
    ASSERT_TRUE(area().seek("MODELO DEZOITO"));
    DEL_MDV();
    EXPECT_TRUE(fx.boxes.shown.empty()) << "no question, no message";
    EXPECT_EQ(marca(area()), "ALFA");
    EXPECT_EQ(area().recordCount(), 2u);
    EXPECT_FALSE(area().seek("MODELO DEZOITO"));
    table::closeAll();
    EXPECT_EQ(readAll("MEDROVA.DBF").find("DEZOITO"), std::string::npos);
    EXPECT_EQ(readAll("MEDROVA.CDX").find("DEZOITO"), std::string::npos);
}

TEST_F(Registry, DeletingSeventeenOrLowerOrNothingIsRefused) {
    const ShownBox refusal{BoxKind::Information, std::string("O SISTEMA NÃO ACEITA EXCLUIR ESSA MEDROVA"_w),
                           "Aviso do Sistema"};
    open({{"MODELO DEZOITO", 18}, {"ALFA", 1}, {"MODELO DEZESSETE", 17}});
    ASSERT_TRUE(area().seek("MODELO DEZESSETE"));
    DEL_MDV();
    EXPECT_THAT(fx.boxes.shown, ::testing::ElementsAre(refusal));
    EXPECT_EQ(marca(area()), "ALFA");
    EXPECT_EQ(area().visibleCount(), 3u);

    area().goBottom();
    area().skip();  // past the end: no record
    DEL_MDV();
    EXPECT_EQ(fx.boxes.shown.size(), 2u);
    EXPECT_EQ(area().visibleCount(), 3u);
    table::closeAll();

    fs::remove("MEDROVA.DBF");
    fs::remove("MEDROVA.CDX");
    open({});
    DEL_MDV();
    EXPECT_EQ(fx.boxes.shown.size(), 3u);
    EXPECT_EQ(fx.boxes.shown.back(), refusal);
}

// --- BROWSE_AUX

struct BrowseSpy final : RegistryBrowse {
    int refreshes = 0, ends = 0, abouts = 0;
    void refresh() override { ++refreshes; }
    void endDialog() override { ++ends; }
    void showAbout() override { ++abouts; }
};

TEST_F(Registry, BrowseAuxActsOnEscF1AndCapitalCOnly) {
    open({{"ALFA", 3}});
    struct Case {
        BrowseKey key;
        int ends, abouts, refreshes;
        std::size_t records;
    };
    const Case cases[] = {
        {{KeyKind::Typed, 27}, 1, 0, 0, 1},    // Esc typed
        {{KeyKind::Pressed, 27}, 0, 0, 0, 1},  // Esc as a key press is not Esc typed
        {{KeyKind::Pressed, 112}, 0, 1, 0, 1}, // F1
        {{KeyKind::Typed, 112}, 0, 0, 0, 1},   // a typed "p" is no F1
        {{KeyKind::Typed, 99}, 0, 0, 0, 1},    // small c
        {{KeyKind::Pressed, 67}, 0, 0, 0, 1},
        {{KeyKind::Typed, 13}, 0, 0, 0, 1},
        {{KeyKind::Pressed, 34}, 0, 0, 0, 1},  // Page Down
        {{KeyKind::Typed, 67}, 0, 0, 1, 2},    // capital C adds a model
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key.code) + (c.key.kind == KeyKind::Typed ? " typed" : " pressed"));
        BrowseSpy spy;
        EXPECT_TRUE(BROWSE_AUX(spy, c.key));
        EXPECT_EQ(spy.ends, c.ends);
        EXPECT_EQ(spy.abouts, c.abouts);
        EXPECT_EQ(spy.refreshes, c.refreshes);
        EXPECT_EQ(area().visibleCount(), c.records);
    }
}

TEST_F(Registry, CapitalCRefreshesAfterTheModelIsInTheTable) {
    open({{"ALFA", 3}});
    struct Spy final : RegistryBrowse {
        Registry* self;
        std::size_t seen = 0;
        std::string current;
        void refresh() override {
            table::WorkArea& a = *table::select("MEDROVA");
            seen = a.visibleCount();
            current = marca(a);
        }
        void endDialog() override {}
        void showAbout() override {}
    } spy;
    spy.self = this;
    BROWSE_AUX(spy, {KeyKind::Typed, 67});
    EXPECT_EQ(spy.seen, 2u);
    EXPECT_EQ(spy.current, "ALFA");
}

// --- Cell values

TEST(CellValues, NumberEntriesThatTheFieldCanHold) {
    const table::FieldInfo n3{"NUMERO", 'N', 3, 0}, n5d2{"PESO", 'N', 5, 2};
    struct Case {
        const char* entry;
        const table::FieldInfo& field;
        bool fits;
    };
    const Case cases[] = {
        {"", n3, true},     {"-", n3, true},    {"+", n3, true},    {"123", n3, true},
        {"-12", n3, true},  {"1234", n3, false}, {"-123", n3, false}, {"1.5", n3, false},
        {"12a", n3, false}, {"C", n3, false},   {" 1", n3, false},  {"1-", n3, false},
        {"12.5", n5d2, true}, {"12.50", n5d2, true}, {"12.505", n5d2, false},
        {"123", n5d2, false}, {"-1.5", n5d2, true}, {"-12.5", n5d2, false}, {"1.2.", n5d2, false},
        {"0012", n3, false}, {".", n5d2, true},
    };
    for (const Case& c : cases) EXPECT_EQ(numberEntryFits(c.entry, c.field), c.fits) << '"' << c.entry << '"';
}

TEST(CellValues, WhatACellShows) {
    EXPECT_EQ(cellText({"NUMERO", 'N', 3, 0}, " 17"), "17");
    EXPECT_EQ(cellText({"BAUD", 'N', 6, 0}, "      "), "0") << "never filled";
    EXPECT_EQ(cellText({"PESO", 'N', 6, 2}, "      "), "0.00");
    EXPECT_EQ(cellText({"MARCA", 'C', 10, 0}, "  AB C    "), "  AB C");
    EXPECT_TRUE(holdableText("Aç€ão"));
    EXPECT_FALSE(holdableText("Ω"));
}

TEST_F(Registry, AcceptedEditsAreConvertedAndCutToTheField) {
    open({{"ALFA", 3}});
    const int MARCA = area().fieldIndex("MARCA"), NUMERO = area().fieldIndex("NUMERO"),
              ENVIA1 = area().fieldIndex("ENVIA1");
    struct Case {
        int field;
        std::string entry;  // UTF-8, as the editor gives it
        std::string stored; // Windows-1252
    };
    const Case cases[] = {
        {MARCA, "Balança €", std::string("Balança €"_w) + std::string(31, ' ')},
        {MARCA, "Ωmega", "?mega" + std::string(35, ' ')},
        {ENVIA1, std::string(19, 'x') + "çz", std::string(19, 'x') + "\xE7"},  // cut in bytes after the conversion
        {NUMERO, "42", " 42"},
        {NUMERO, "", "  0"},
        {NUMERO, "-", "  0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        area().goTop();
        EXPECT_TRUE(acceptCellEdit(area(), c.field, c.entry));
        EXPECT_EQ(area().text(c.field), c.stored);
    }
    EXPECT_TRUE(fx.boxes.shown.empty());
}

TEST_F(Registry, ARenamedModelTakesItsPlaceInTheOrder) {
    open({{"ALFA", 1}, {"BETA", 2}});
    area().goTop();
    acceptCellEdit(area(), area().fieldIndex("MARCA"), "ZULU");
    EXPECT_EQ(marca(area()), "ZULU") << "the record stays current";
    area().goTop();
    EXPECT_EQ(marca(area()), "BETA");
    area().goBottom();
    EXPECT_EQ(marca(area()), "ZULU");
}

// --- A failing table engine

// The operating system's files, with writes that fail once `full` is set.
class FullDisk final : public table::FileSystem {
public:
    bool full = false;
    std::unique_ptr<table::File> open(const fs::path& p, table::OpenMode mode) override {
        return std::make_unique<FullFile>(*this, table::osFileSystem().open(p, mode));
    }
    bool exists(const fs::path& p) override { return table::osFileSystem().exists(p); }
    fs::path resolve(const fs::path& p) override { return table::osFileSystem().resolve(p); }
    std::unique_ptr<table::File> createLike(const fs::path& p, const fs::path& model) override {
        return std::make_unique<FullFile>(*this, table::osFileSystem().createLike(p, model));
    }
    void replace(const fs::path& from, const fs::path& to) override {
        if (full) throw table::IoError{table::IoFailure::NoSpace, "No space left on device"};
        table::osFileSystem().replace(from, to);
    }
    void remove(const fs::path& p) override { table::osFileSystem().remove(p); }
    std::vector<std::string> list(const fs::path& folder) override { return table::osFileSystem().list(folder); }
    bool stillNames(table::File& f, const fs::path& p) override {
        return table::osFileSystem().stillNames(*static_cast<FullFile&>(f).inner, p);
    }

private:
    struct FullFile final : table::File {
        FullFile(FullDisk& d, std::unique_ptr<table::File> f) : disk(d), inner(std::move(f)) {}
        std::uint64_t size() override { return inner->size(); }
        std::size_t readAt(std::uint64_t o, void* d, std::size_t n) override { return inner->readAt(o, d, n); }
        void writeAt(std::uint64_t o, const void* d, std::size_t n) override {
            if (disk.full) throw table::IoError{table::IoFailure::NoSpace, "No space left on device"};
            inner->writeAt(o, d, n);
        }
        void truncate(std::uint64_t s) override { inner->truncate(s); }
        void sync() override { inner->sync(); }
        void lockExclusive() override { inner->lockExclusive(); }
        FullDisk& disk;
        std::unique_ptr<table::File> inner;
    };
};

TEST_F(Registry, ATableFailureWhileAddingOrDeletingIsAnInternalFailure) {
    struct Case {
        const char* what;
        void (*command)();
    };
    for (const Case& c : {Case{"CAD_MDV", CAD_MDV}, Case{"DEL_MDV", DEL_MDV}}) {
        SCOPED_TRACE(c.what);
        fs::remove("error.log");
        EXPECT_EXIT(
            {
                FullDisk disk;
                table::setFileSystem(&disk);
                open({{"MODELO DEZOITO", 18}});
                disk.full = true;
                c.command();
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), "");
        EXPECT_THAT(readAll("error.log"), ::testing::HasSubstr("Disco cheio"));
        fs::remove("MEDROVA.DBF");
        fs::remove("MEDROVA.CDX");
    }
}

}  // namespace
}  // namespace korvalin::registry
