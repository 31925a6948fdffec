#include "weighing/weighing_loop.h"

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/cp1252_literal.h"
#include "support/fakes.h"
#include "support/sample_scale.h"
#include "weighing/model_selection.h"

namespace korvalin::weighing {
namespace {

using namespace korvalin::literals;
using korvalin::testing::BoxKind;
using korvalin::testing::FakeServices;
using korvalin::testing::ShownBox;
using ::testing::ElementsAre;

const ShownBox kFirstQuestion{
    BoxKind::Question,
    std::string("O Sistema Já Fez 10 Tentativas de Leitura da Medrova e Não Obteve Sucesso, Deseja Continuar Tentando ?"_w),
    "Aviso do Sistema"};
const ShownBox kSecondQuestion{
    BoxKind::Question,
    std::string("O Sistema Já Fez 20 Tentativas de Leitura da Medrova e Não Obteve Sucesso, Deseja Continuar Tentando ?"_w),
    "Aviso do Sistema"};
const ShownBox kLimit{BoxKind::Stop, "O sistema Esgotou o Numero de Tentativas de Captura de Peso",
                      "Aviso do Sistema"};
const ShownBox kNoSignal{BoxKind::Question,
                         std::string("Comunicação Sem Sinal com a Medrova, Deseja Tentar Novamente ?"_w),
                         "Aviso do sistema"};
const ShownBox kIncomplete{BoxKind::Stop, "Parametros da Medrova Escolhida Imcompleto, Favor Vereficar",
                           "Aviso do Sistema"};

SelectedScale scaleNumbered(double numero, double divisor = 10) {
    SelectedScale s = korvalin::testing::sampleScale(numero, 3, divisor);
    s.VENVIA1 = "CHR(05)             ";
    return s;
}

// A scale behind the roads: each reading takes the next scripted reply (the last one
// again once the script has run out); the fake rule reads the reply as a plain number.
struct ScriptedScale {
    explicit ScriptedScale(std::initializer_list<std::string> script = {}, bool remote = false)
        : replies(script), remoteSession(remote) {}

    std::deque<std::string> replies;
    std::string last;
    bool remoteSession = false;
    std::vector<std::string> roadsTaken;  // "remote", "direct e", "direct n", "dll"
    int ruleRuns = 0;
    std::function<void(WeighingRun&)> onRead;  // runs inside the transport

    std::string next(WeighingRun& run) {
        if (onRead) onRead(run);
        if (!replies.empty()) {
            last = replies.front();
            replies.pop_front();
        }
        return last;
    }

    WeighingRoads roads() {
        WeighingRoads r;
        r.OS_ISWTSCLIENT = [this] { return remoteSession; };
        r.BUSCA_PESO_REMOTO = [this](WeighingRun& run, auto&&...) {
            roadsTaken.push_back("remote");
            return next(run);
        };
        r.BUSCA_PESO_DIRETO = [this](WeighingRun& run, const text::Number&, const text::Number&,
                                     const text::Number&, const text::Number&,
                                     const std::string&, const std::string&,
                                     const text::Number&, std::string_view parity) {
            roadsTaken.push_back("direct " + std::string(parity));
            return next(run);
        };
        r.PESO_ZORVADI_DLL = [this](WeighingRun& run, auto&&...) {
            roadsTaken.push_back("dll");
            return next(run);
        };
        r.replyRule = [this](WeighingRun& run) {
            ++ruleRuns;
            run.VPESO = text::numericValue(run.CPESO);
        };
        return r;
    }
};

struct Dialog {
    TestDialogState state;
    std::vector<std::string> drawn;
    std::vector<bool> buttonStates;
    Dialog() {
        state.OPESO.draw = [this](const std::string& p) { drawn.push_back(p); };
        state.BTNPESO.apply = [this](bool on) { buttonStates.push_back(on); };
    }
};

TEST(WeighingLoop, ZeroWeightScaleReadsTwentyEightTimesAndHitsTheLimit) {
    FakeServices fx;
    fx.boxes.answers = {true, true};
    ScriptedScale scale({"0"});
    Dialog d;
    d.state.scale = scaleNumbered(1);

    BUSCA_PESO(d.state, scale.roads());

    EXPECT_EQ(scale.roadsTaken.size(), 28u);
    EXPECT_THAT(fx.boxes.shown, ElementsAre(kFirstQuestion, kSecondQuestion, kLimit));
    EXPECT_EQ(fx.clock.sleeps, std::vector<double>(28, 100));
    ASSERT_EQ(fx.busyWindows.windows.size(), 1u);
    EXPECT_EQ(fx.busyWindows.windows[0]->texts.back(), "Buscando Peso Eletronico Aguarde...");
    EXPECT_FALSE(fx.busyWindows.windows[0]->open);
    EXPECT_EQ(d.drawn.back(), "     0,0");
    EXPECT_EQ(d.state.OPESO.WPESO, 0);
    EXPECT_TRUE(d.buttonStates.empty());  // a run leaves the button as it was
}

TEST(WeighingLoop, QuestionsComeInsteadOfTheTenthAndTwentiethReading) {
    FakeServices fx;
    ScriptedScale scale({"0"});
    std::vector<int> readAtCount;
    std::vector<int> askedAtCount;
    fx.boxes.answers = {true, false};
    Dialog d;
    d.state.scale = scaleNumbered(1);
    int count = 0;
    scale.onRead = [&](WeighingRun& run) {
        readAtCount.push_back(run.VCONTA);
        count = run.VCONTA;
    };
    fx.boxes.onShow = [&](const ShownBox&) { askedAtCount.push_back(count + 1); };

    BUSCA_PESO(d.state, scale.roads());

    std::vector<int> expected;
    for (int c = 1; c <= 19; ++c)
        if (c != 10) expected.push_back(c);
    EXPECT_EQ(readAtCount, expected);
    EXPECT_THAT(askedAtCount, ElementsAre(10, 20));
    EXPECT_EQ(d.drawn.back(), "     0,0");
}

TEST(WeighingLoop, PositiveWeightAtTheFirstReadingEndsTheRun) {
    FakeServices fx;
    ScriptedScale scale({"12345"});
    Dialog d;
    d.state.scale = scaleNumbered(1, 10);

    BUSCA_PESO(d.state, scale.roads());

    EXPECT_EQ(scale.roadsTaken.size(), 1u);
    EXPECT_TRUE(fx.boxes.shown.empty());
    EXPECT_TRUE(fx.clock.sleeps.empty());
    EXPECT_FALSE(fx.busyWindows.windows.at(0)->open);
    EXPECT_EQ(d.drawn.back(), " 1.234,5");
    EXPECT_DOUBLE_EQ(d.state.OPESO.WPESO, 1234.5);
}

TEST(WeighingLoop, NegativeWeightRetriesAtOnceAndNoAtTheFirstQuestionKeepsIt) {
    FakeServices fx;
    fx.boxes.answers = {false};
    ScriptedScale scale({"-50"});
    Dialog d;
    d.state.scale = scaleNumbered(1, 10);

    BUSCA_PESO(d.state, scale.roads());

    EXPECT_EQ(scale.roadsTaken.size(), 9u);
    EXPECT_TRUE(fx.clock.sleeps.empty());
    EXPECT_THAT(fx.boxes.shown, ElementsAre(kFirstQuestion));
    EXPECT_EQ(d.drawn.back(), "    -5,0");
}

TEST(WeighingLoop, NegativeDivisorStillEndsOnThePositiveWeight) {
    FakeServices fx;
    ScriptedScale scale({"50"});
    Dialog d;
    d.state.scale = scaleNumbered(1, -10);

    BUSCA_PESO(d.state, scale.roads());

    EXPECT_EQ(scale.roadsTaken.size(), 1u);
    EXPECT_EQ(d.drawn.back(), "    -5,0");
}

TEST(WeighingLoop, TinyDivisorShowsTheOverflowAsterisks) {
    FakeServices fx;
    ScriptedScale scale({"12345"});
    Dialog d;
    d.state.scale = scaleNumbered(1, 1e-320);

    BUSCA_PESO(d.state, scale.roads());

    EXPECT_EQ(d.drawn.back(), "******,*");
}

TEST(WeighingLoop, NoSignalYesRetriesWithoutPauseAndWithoutRule) {
    FakeServices fx;
    fx.boxes.answers = {true, true};
    // A text that goes on after the sentinel is the sentinel too.
    ScriptedScale scale({"SEM_SINAL", "SEM_SINAL e mais", "100"});
    Dialog d;
    d.state.scale = scaleNumbered(1, 10);

    BUSCA_PESO(d.state, scale.roads());

    EXPECT_THAT(fx.boxes.shown, ElementsAre(kNoSignal, kNoSignal));
    EXPECT_EQ(scale.ruleRuns, 1);
    EXPECT_TRUE(fx.clock.sleeps.empty());
    EXPECT_EQ(d.drawn.back(), "    10,0");
}

TEST(WeighingLoop, NoSignalNoEndsTheRunWithZeroEvenAfterANegativeReading) {
    FakeServices fx;
    fx.boxes.answers = {false};
    ScriptedScale scale({"-50", "SEM_SINAL"});
    Dialog d;
    d.state.scale = scaleNumbered(1, 10);

    BUSCA_PESO(d.state, scale.roads());

    EXPECT_EQ(scale.roadsTaken.size(), 2u);
    EXPECT_EQ(scale.ruleRuns, 1);  // only the first reading went through the rule
    EXPECT_THAT(fx.boxes.shown, ElementsAre(kNoSignal));
    EXPECT_EQ(d.drawn.back(), "     0,0");
}

TEST(WeighingLoop, EveryNoSignalUsesUpACount) {
    FakeServices fx;
    fx.boxes.answers = std::deque<bool>(9, true);  // Yes nine times, then No at count 10
    ScriptedScale scale({"SEM_SINAL"});
    Dialog d;
    d.state.scale = scaleNumbered(1);

    BUSCA_PESO(d.state, scale.roads());

    std::vector<ShownBox> expected(9, kNoSignal);
    expected.push_back(kFirstQuestion);
    EXPECT_EQ(fx.boxes.shown, expected);
    EXPECT_EQ(scale.ruleRuns, 0);
}

TEST(WeighingLoop, BlankReplyRunsNoRuleAndPausesOnlyAfterAZeroWeight) {
    {
        FakeServices fx;
        ScriptedScale scale({" \r\n", "10"});
        Dialog d;
        d.state.scale = scaleNumbered(1, 10);
        BUSCA_PESO(d.state, scale.roads());
        EXPECT_EQ(scale.ruleRuns, 1);
        EXPECT_EQ(fx.clock.sleeps, std::vector<double>{100});
        EXPECT_EQ(d.drawn.back(), "     1,0");
    }
    {
        // The negative weight of the reading before stays in VPESO: no pause.
        FakeServices fx;
        ScriptedScale scale({"-50", "\t \r\n", "10"});
        Dialog d;
        d.state.scale = scaleNumbered(1, 10);
        BUSCA_PESO(d.state, scale.roads());
        EXPECT_EQ(scale.ruleRuns, 2);
        EXPECT_TRUE(fx.clock.sleeps.empty());
        EXPECT_EQ(d.drawn.back(), "     1,0");
    }
}

TEST(WeighingLoop, BlankReplyAfterANegativeWeightShowsZeroAtTheQuestion) {
    FakeServices fx;
    fx.boxes.answers = {false};
    ScriptedScale scale({"-50", "-50", "-50", "-50", "-50", "-50", "-50", "-50", "  "});
    Dialog d;
    d.state.scale = scaleNumbered(1, 10);
    BUSCA_PESO(d.state, scale.roads());
    EXPECT_EQ(d.drawn.back(), "     0,0");  // LIQ of the last reading, not its VPESO
}

TEST(WeighingLoop, FailedPortOpeningEndsTheRunAfterTheTransportsMessages) {
    FakeServices fx;
    ScriptedScale scale({"-50", ""});
    // What the direct transport does when its port does not open.
    int reading = 0;
    scale.onRead = [&](WeighingRun& run) {
        if (++reading < 2) return;
        shell::FIM_RUN(run.ODLGHABLA);
        platform::boxes().stop("Erro ao abrir a Porta: COM 3", "Aviso do Sistema");
        platform::boxes().information("Erro ao Buscar o Peso", "Aviso do Sistema");
        run.VERRO = "S";
        run.VPESO = 0;
        run.LIQ = 0;
    };
    std::vector<bool> busyOpenAtBox;
    fx.boxes.onShow = [&](const ShownBox&) { busyOpenAtBox.push_back(fx.busyWindows.windows[0]->open); };
    Dialog d;
    d.state.scale = scaleNumbered(1, 10);

    BUSCA_PESO(d.state, scale.roads());

    EXPECT_EQ(scale.roadsTaken.size(), 2u);
    EXPECT_EQ(fx.boxes.shown.size(), 2u);
    EXPECT_THAT(busyOpenAtBox, ElementsAre(false, false));
    EXPECT_EQ(fx.busyWindows.windows[0]->closeCalls, 1);
    EXPECT_EQ(d.drawn.back(), "     0,0");
}

TEST(WeighingLoop, ReplyRuleFailureEndsTheRun) {
    FakeServices fx;
    ScriptedScale scale({"L 000123"});
    WeighingRoads roads = scale.roads();
    roads.replyRule = [](WeighingRun& run) {
        platform::boxes().information("Peso Negativo, Favor Verificar", "Aviso do sistema");
        run.VPESO = 0;
        run.VERRO = "S";
    };
    Dialog d;
    d.state.scale = scaleNumbered(1, 10);

    BUSCA_PESO(d.state, roads);

    EXPECT_EQ(scale.roadsTaken.size(), 1u);
    EXPECT_TRUE(fx.clock.sleeps.empty());
    EXPECT_EQ(d.drawn.back(), "     0,0");
}

TEST(WeighingLoop, IncompleteParametersStopBeforeTheBusyWindow) {
    const char* names[] = {"NUMERO", "DIVISOR", "PORTA", "BAUD", "WORDBIT", "MILESEG", "TOTALBIT"};
    for (int i = 0; i < 7; ++i) {
        FakeServices fx;
        ScriptedScale scale({"100"});
        Dialog d;
        d.state.scale = scaleNumbered(1);
        text::Number* fields[] = {&d.state.scale.VNUMERO, &d.state.scale.VDIVISOR,
                                  &d.state.scale.VPORTA,  &d.state.scale.VBAUD,
                                  &d.state.scale.VWORDBIT, &d.state.scale.VMILESEG,
                                  &d.state.scale.VTOTALBIT};
        fields[i]->value = 0;
        d.state.BTNPESO.Enable();
        d.buttonStates.clear();

        BUSCA_PESO(d.state, scale.roads());

        EXPECT_THAT(fx.boxes.shown, ElementsAre(kIncomplete)) << names[i];
        EXPECT_THAT(d.buttonStates, ElementsAre(false)) << names[i];
        EXPECT_TRUE(fx.busyWindows.windows.empty()) << names[i];
        EXPECT_TRUE(scale.roadsTaken.empty()) << names[i];
        EXPECT_TRUE(d.drawn.empty()) << names[i];
    }
}

TEST(WeighingLoop, StopBitsAndRequestTextsAreNotRequired) {
    FakeServices fx;
    ScriptedScale scale({"100"});
    Dialog d;
    d.state.scale = scaleNumbered(1);
    d.state.scale.VSTOPBIT = {0, 1, 0};
    d.state.scale.VENVIA1 = std::string(20, ' ');
    BUSCA_PESO(d.state, scale.roads());
    EXPECT_EQ(scale.roadsTaken.size(), 1u);
    EXPECT_TRUE(fx.boxes.shown.empty());
}

TEST(WeighingLoop, TransportChoice) {
    struct Case {
        double numero;
        bool remote;
        const char* road;
    };
    const Case cases[] = {{23, false, "direct e"}, {7, false, "dll"},     {19, false, "dll"},
                          {1, false, "direct n"},  {2, false, "direct n"}, {25, false, "direct n"},
                          {23, true, "remote"},    {7, true, "remote"},    {19, true, "remote"},
                          {1, true, "remote"}};
    for (const Case& c : cases) {
        FakeServices fx;
        ScriptedScale scale({"100"}, c.remote);
        Dialog d;
        d.state.scale = scaleNumbered(c.numero);
        BUSCA_PESO(d.state, scale.roads());
        EXPECT_THAT(scale.roadsTaken, ElementsAre(c.road)) << c.numero << " remote " << c.remote;
    }
}

TEST(WeighingLoop, TransportsGetTheSelectedScaleParameters) {
    FakeServices fx;
    Dialog d;
    d.state.scale = scaleNumbered(1);
    d.state.scale.VENVIA2 = "P                   ";
    ScriptedScale scale;
    WeighingRoads roads = scale.roads();
    std::vector<std::string> seen;
    roads.BUSCA_PESO_DIRETO = [&](WeighingRun& run, const text::Number& porta,
                                  const text::Number& baud, const text::Number& data,
                                  const text::Number& stop, const std::string& e1,
                                  const std::string& e2, const text::Number& total,
                                  std::string_view parity) {
        EXPECT_EQ(&run.scale, &d.state.scale);
        EXPECT_EQ(run.VCONTA, 1);
        EXPECT_EQ(run.VERRO, "N");
        EXPECT_EQ(porta.width, 2);  // the field's shape travels with the port number
        seen = {text::numberDigits(porta), text::numberDigits(baud), text::numberDigits(data),
                text::numberDigits(stop),  e1, e2, text::numberDigits(total), std::string(parity)};
        return std::string("100");
    };
    BUSCA_PESO(d.state, roads);
    EXPECT_THAT(seen, ElementsAre("3", "9600", "8", "1", "CHR(05)             ",
                                  "P                   ", "16", "n"));
}

// Window messages run while the busy window opens and while a box of the run is open;
// a click, a pick or a close queued there must not start a second run nor change what
// this run reads.
TEST(WeighingLoop, NoSecondRunAndNoNewParametersWhileARunIsUnderWay) {
    FakeServices fx;
    fx.boxes.answers = {true};
    ScriptedScale scale({"SEM_SINAL", "100"});
    WeighingRoads roads = scale.roads();
    Dialog d;
    d.state.scale = scaleNumbered(1, 10);

    SelectedScale other = scaleNumbered(5, 1);
    ScaleCatalog catalog{.GETNUMBEROFSERIALPORTS = [] { return std::vector<std::string>{"COM3"}; },
                         .listMarcas = {},
                         .seekMarca = [&](std::string_view) { return std::optional(other); }};
    int nested = 0;
    auto interfere = [&] {
        ++nested;
        BUSCA_PESO(d.state, roads);
        BUSCA_MEDROVA(d.state, "OUTRA", catalog);
    };
    fx.events.onDoEvents = interfere;  // inside MSGRUN
    fx.boxes.onShow = [&](const ShownBox&) { interfere(); };

    BUSCA_PESO(d.state, roads);

    EXPECT_EQ(nested, 2);
    EXPECT_EQ(fx.busyWindows.windows.size(), 1u);
    EXPECT_EQ(scale.roadsTaken.size(), 2u);
    EXPECT_EQ(fx.boxes.shown.size(), 1u);  // the nested pick showed nothing either
    EXPECT_EQ(d.state.scale.VNUMERO, 1);
    EXPECT_EQ(d.drawn, std::vector<std::string>({"    10,0", "    10,0"}));  // SetText, Refresh
    EXPECT_FALSE(d.state.weighing);

    // Once the run has ended, both work again.
    fx.events.onDoEvents = nullptr;
    fx.boxes.onShow = nullptr;
    BUSCA_MEDROVA(d.state, "OUTRA", catalog);
    EXPECT_EQ(d.state.scale.VNUMERO, 5);
}

}  // namespace
}  // namespace korvalin::weighing

namespace korvalin::weighing {
namespace {

// The program's own direct serial road on a COM port whose device does not exist: the
// transport reports it, and the run ends at once.
TEST(WeighingLoopRealRoads, PortThatCannotBeOpenedEndsTheRunAfterTwoMessages) {
    FakeServices fx;
    const char* before = std::getenv("KORVALIN_COM9");
    std::string saved = before ? before : "";
    setenv("KORVALIN_COM9", "/nonexistent/korvalin-weighing-test", 1);
    std::vector<bool> busyOpenAtBox;
    fx.boxes.onShow = [&](const ShownBox&) {
        busyOpenAtBox.push_back(fx.busyWindows.windows.at(0)->open);
    };
    Dialog d;
    d.state.scale = scaleNumbered(2, 10);
    d.state.scale.VPORTA = {9, 2, 0};

    WeighingRoads roads = realRoads();
    roads.OS_ISWTSCLIENT = [] { return false; };  // whatever session the tests run in
    BUSCA_PESO(d.state, roads);

    if (before) setenv("KORVALIN_COM9", saved.c_str(), 1); else unsetenv("KORVALIN_COM9");
    ASSERT_EQ(fx.boxes.shown.size(), 2u);
    EXPECT_EQ(fx.boxes.shown[0].kind, BoxKind::Stop);
    EXPECT_TRUE(text::beginsWith(fx.boxes.shown[0].text, "Erro ao ")) << fx.boxes.shown[0].text;
    EXPECT_EQ(fx.boxes.shown[1], (ShownBox{BoxKind::Information, "Erro ao Buscar o Peso", "Aviso do Sistema"}));
    EXPECT_THAT(busyOpenAtBox, ElementsAre(false, false));
    EXPECT_EQ(fx.busyWindows.windows[0]->closeCalls, 1);
    EXPECT_EQ(d.drawn.back(), "     0,0");
}

}  // namespace
}  // namespace korvalin::weighing
