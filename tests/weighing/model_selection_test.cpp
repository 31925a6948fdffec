#include "weighing/model_selection.h"

#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/cp1252_literal.h"
#include "support/fakes.h"
#include "support/sample_scale.h"

namespace korvalin::weighing {
namespace {

using namespace korvalin::literals;
using korvalin::testing::BoxKind;
using korvalin::testing::FakeServices;
using korvalin::testing::ShownBox;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const ShownBox kNoPorts{
    BoxKind::Information,
    std::string("Não foi possivel localizar portas serial disponivel nesse Computador, Favor Revisar"_w),
    "Aviso do Sistema"};
const ShownBox kInvalidPort{
    BoxKind::Stop, std::string("A Porta Selecionada para Comunicação é Invalida, Favor Revisar"_w),
    "Aviso do sistema"};
const ShownBox kIncomplete{BoxKind::Stop, "Parametros da Medrova Escolhida Imcompleto, Favor Vereficar",
                           "Aviso do Sistema"};

SelectedScale model(double numero, double porta) {
    SelectedScale s = korvalin::testing::sampleScale(numero, porta);
    s.VENVIA1 = "CHR(05)             ";
    return s;
}

// A table keyed by MARCA as stored, and the ports of a machine.
struct Machine {
    std::vector<std::string> ports = {"COM1", "COM3"};
    std::map<std::string, SelectedScale, std::less<>> table;
    std::vector<std::string> seeks;

    ScaleCatalog catalog() {
        return {.GETNUMBEROFSERIALPORTS = [this] { return ports; },
                .listMarcas = {},
                .seekMarca = [this](std::string_view key) -> std::optional<SelectedScale> {
                    seeks.emplace_back(key);
                    auto it = table.find(key);
                    if (it == table.end()) return std::nullopt;
                    return it->second;
                }};
    }
};

struct Dialog {
    TestDialogState state;
    std::vector<bool> buttonStates;
    Dialog() { state.BTNPESO.apply = [this](bool on) { buttonStates.push_back(on); }; }
};

TEST(ModelSelection, CompleteModelOnAPresentPortEnablesTheButton) {
    FakeServices fx;
    Machine m;
    SelectedScale toledo = model(1, 3);
    toledo.VSTOPBIT = {0, 1, 0};  // neither stop bits nor requests are required
    toledo.VENVIA1 = toledo.VENVIA2 = std::string(20, ' ');
    m.table["TOLEDO 9091                              "] = toledo;
    Dialog d;

    BUSCA_MEDROVA(d.state, "TOLEDO 9091                              ", m.catalog());

    EXPECT_THAT(fx.boxes.shown, IsEmpty());
    EXPECT_THAT(d.buttonStates, ElementsAre(true));
    EXPECT_THAT(m.seeks, ElementsAre("TOLEDO 9091                              "));
    EXPECT_EQ(d.state.scale.VNUMERO, 1);
    EXPECT_EQ(d.state.scale.VPORTA.width, 2);
    EXPECT_EQ(d.state.scale.VENVIA1, std::string(20, ' '));
}

TEST(ModelSelection, MissingRequiredValueEnablesThenDisables) {
    FakeServices fx;
    Machine m;
    SelectedScale s = model(1, 3);
    s.VBAUD = {0, 6, 0};
    m.table["A"] = s;
    Dialog d;

    BUSCA_MEDROVA(d.state, "A", m.catalog());

    EXPECT_THAT(fx.boxes.shown, ElementsAre(kIncomplete));
    EXPECT_THAT(d.buttonStates, ElementsAre(true, false));
}

TEST(ModelSelection, PortNotPresentKeepsTheButtonButTakesTheParameters) {
    FakeServices fx;
    Machine m;
    m.table["BOA"] = model(1, 3);
    m.table["LONGE"] = model(4, 7);
    m.table["ZERO"] = model(4, 0);
    Dialog d;

    BUSCA_MEDROVA(d.state, "BOA", m.catalog());
    BUSCA_MEDROVA(d.state, "LONGE", m.catalog());
    EXPECT_THAT(fx.boxes.shown, ElementsAre(kInvalidPort));
    EXPECT_THAT(d.buttonStates, ElementsAre(true));
    EXPECT_TRUE(d.state.BTNPESO.enabled());
    EXPECT_EQ(d.state.scale.VPORTA, 7);
    EXPECT_EQ(d.state.scale.VNUMERO, 4);

    // PORTA 0: the invalid-port message only, never the incompleteness message.
    BUSCA_MEDROVA(d.state, "ZERO", m.catalog());
    EXPECT_THAT(fx.boxes.shown, ElementsAre(kInvalidPort, kInvalidPort));
    EXPECT_TRUE(d.state.BTNPESO.enabled());
}

TEST(ModelSelection, MachineWithoutSerialPorts) {
    FakeServices fx;
    Machine m;
    m.ports.clear();
    m.table["A"] = model(1, 1);
    Dialog d;

    BUSCA_MEDROVA(d.state, "A", m.catalog());

    EXPECT_THAT(fx.boxes.shown, ElementsAre(kNoPorts, kInvalidPort));
    EXPECT_THAT(d.buttonStates, IsEmpty());
}

TEST(ModelSelection, PortListIsReadAnewOnEveryPick) {
    FakeServices fx;
    Machine m;
    m.table["A"] = model(1, 3);
    Dialog d;
    BUSCA_MEDROVA(d.state, "A", m.catalog());
    m.ports = {"COM1"};
    BUSCA_MEDROVA(d.state, "A", m.catalog());
    EXPECT_THAT(fx.boxes.shown, ElementsAre(kInvalidPort));
}

TEST(ModelSelection, PortNumbersComeFromTheFourthAndFifthCharacters) {
    struct Case {
        const char* name;
        double port;
        bool accepted;
    };
    const Case cases[] = {{"COM3", 3, true},   {"COM10", 10, true}, {"COM123", 12, true},
                          {"COM123", 123, false}, {"com5", 5, true},  {"COM10", 1, false},
                          {"COM0", 0, false}};
    for (const Case& c : cases) {
        FakeServices fx;
        Machine m;
        m.ports = {c.name};
        m.table["A"] = model(1, c.port);
        Dialog d;
        BUSCA_MEDROVA(d.state, "A", m.catalog());
        EXPECT_EQ(d.state.BTNPESO.enabled(), c.accepted) << c.name << " port " << c.port;
    }
}

TEST(ModelSelection, NotFoundRunsTheCheckOnTheParametersKeptFromBefore) {
    FakeServices fx;
    Machine m;
    m.table["A"] = model(1, 3);
    Dialog d;

    // A first pick that finds nothing fails on the initial zeros.
    BUSCA_MEDROVA(d.state, "NENHUM", m.catalog());
    EXPECT_THAT(fx.boxes.shown, ElementsAre(kIncomplete));
    EXPECT_THAT(d.buttonStates, ElementsAre(false));

    BUSCA_MEDROVA(d.state, "A", m.catalog());
    BUSCA_MEDROVA(d.state, "NENHUM", m.catalog());
    EXPECT_THAT(fx.boxes.shown, ElementsAre(kIncomplete));
    EXPECT_TRUE(d.state.BTNPESO.enabled());
    EXPECT_EQ(d.state.scale.VNUMERO, 1);
}

TEST(ModelSelection, SecondModelWithZeroDivisorDisablesAndIsKept) {
    FakeServices fx;
    Machine m;
    m.table["A"] = model(1, 3);
    SelectedScale b = model(9, 1);
    b.VDIVISOR = {0, 6, 0};
    m.table["B"] = b;
    Dialog d;
    BUSCA_MEDROVA(d.state, "A", m.catalog());
    BUSCA_MEDROVA(d.state, "B", m.catalog());
    EXPECT_THAT(fx.boxes.shown, ElementsAre(kIncomplete));
    EXPECT_FALSE(d.state.BTNPESO.enabled());
    EXPECT_EQ(d.state.scale.VNUMERO, 9);
}

}  // namespace
}  // namespace korvalin::weighing
