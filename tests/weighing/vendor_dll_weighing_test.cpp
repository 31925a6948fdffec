// Whole weighings of models 7 and 19 over the program's own roads: the weighing loop, the
// vendor library road with the stand-in "peso32.dll", and the models' reply rule.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp1252_literal.h"
#include "support/fakes.h"
#include "support/sample_scale.h"
#include "weighing/peso32_standin.h"
#include "weighing/weighing_loop.h"

namespace korvalin::weighing {
namespace {

using namespace korvalin::literals;
using korvalin::testing::BoxKind;
using korvalin::testing::FakeServices;
using korvalin::testing::Peso32StandIn;
using korvalin::testing::ShownBox;
using ::testing::ElementsAre;

struct Dialog {
    TestDialogState state;
    std::vector<std::string> drawn;
    explicit Dialog(double numero) {
        state.OPESO.draw = [this](const std::string& p) { drawn.push_back(p); };
        state.scale = korvalin::testing::sampleScale(numero);
    }
};

TEST(VendorDllWeighing, Model7WeighsAfterARefusedReading) {
    FakeServices fx;
    Peso32StandIn dll;
    dll.script({"ERRO 2", "0012345"});
    Dialog d(7);

    BUSCA_PESO(d.state, realRoads());

    EXPECT_EQ(d.drawn.back(), " 1.234,5");
    EXPECT_DOUBLE_EQ(d.state.OPESO.WPESO, 1234.5);
    EXPECT_TRUE(fx.boxes.shown.empty());
    EXPECT_EQ(fx.clock.sleeps, (std::vector<double>{300, 800, 800}));
    EXPECT_EQ(dll.calls(), (std::vector<std::string>{"load", "ConfiguraRs COM3:9600,e,8,1", "LePeso", "LePeso",
                                                     "unload"}));
    ASSERT_EQ(fx.busyWindows.windows.size(), 1u);
    EXPECT_FALSE(fx.busyWindows.windows[0]->open);
}

TEST(VendorDllWeighing, Model19TriesAgainAfterNineteenRefusals) {
    FakeServices fx;
    Peso32StandIn dll;
    std::vector<std::string> script(19, "ERRO 4");
    script.push_back("0000500");
    dll.script(script);
    Dialog d(19);

    BUSCA_PESO(d.state, realRoads());

    // Seven blanks are an empty reply: the loop pauses and makes a second attempt.
    EXPECT_EQ(d.drawn.back(), "    50,0");
    EXPECT_TRUE(fx.boxes.shown.empty());
    EXPECT_EQ(dll.count("load"), 2);
    EXPECT_EQ(dll.count("unload"), 2);
    EXPECT_EQ(dll.count("LePeso"), 20);
    EXPECT_EQ(fx.clock.slept, 300 + 19 * 800 + 100 + 300 + 800);
}

TEST(VendorDllWeighing, MissingLibraryAsksAtEveryAttempt) {
    FakeServices fx;
    fx.boxes.answers = {true, false};
    Peso32StandIn none("");
    Dialog d(7);

    BUSCA_PESO(d.state, realRoads());

    const ShownBox loadFailure{
        BoxKind::Stop, "Erro ao Carregar a DLL, Favor Verificar se na pasta do sistema existe o arquivo (peso32.dll)",
        "Aviso do sistema"};
    const ShownBox noSignal{BoxKind::Question,
                            std::string("Comunicação Sem Sinal com a Medrova, Deseja Tentar Novamente ?"_w),
                            "Aviso do sistema"};
    EXPECT_THAT(fx.boxes.shown, ElementsAre(loadFailure, noSignal, loadFailure, noSignal));
    EXPECT_EQ(d.drawn.back(), "     0,0");
    EXPECT_FALSE(fx.busyWindows.windows.at(0)->open);
}

TEST(VendorDllWeighing, AZeroReadingEndsTheWeighingWithItsMessage) {
    FakeServices fx;
    Peso32StandIn dll;
    dll.script({"0000000"});
    Dialog d(7);

    BUSCA_PESO(d.state, realRoads());

    EXPECT_THAT(fx.boxes.shown, ElementsAre(ShownBox{BoxKind::Information, "Peso Negativo ou Zerado, Favor Verificar",
                                                     "Aviso do sistema"}));
    EXPECT_EQ(dll.count("load"), 1);
    EXPECT_EQ(d.drawn.back(), "     0,0");
}

}  // namespace
}  // namespace korvalin::weighing
