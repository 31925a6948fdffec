// The direct serial transport over real pseudo-terminals, against the scale simulator
// (tools/scale-simulator) and against an in-test far end.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/serial/comm.h"
#include "scale_frames.h"
#include "support/fakes.h"
#include "support/pty_pair.h"
#include "support/simulator_process.h"
#include "weighing/direct_transport.h"
#include "weighing/reply_rules.h"

namespace korvalin::weighing {
namespace {

using korvalin::testing::FakeServices;
using korvalin::testing::PtyPair;
using korvalin::testing::ScopedEnv;

// The simulator as a child process on a pseudo-terminal of its own.
struct Simulator : korvalin::testing::SimulatorProcess {
    explicit Simulator(std::vector<std::string> args)
        : SimulatorProcess(KORVALIN_SCALE_SIMULATOR, std::move(args)) {}
};

// A weighing attempt on COM4 with real waits (the reply has to gather during them).
struct RealAttempt {
    FakeServices fx;
    SelectedScale scale;
    WeighingRun run{scale};

    explicit RealAttempt(double mileseg) {
        platform::services().clock = &platform::systemClock();
        scale.VMILESEG = mileseg;
        scale.VPORTA = {4, 2, 0};
    }
    std::string go(double totalbit, std::string_view envia1 = "CHR(05)", std::string_view parity = "n",
                   double baud = 9600) {
        return BUSCA_PESO_DIRETO(run, scale.VPORTA, baud, 8, 1, envia1, "", totalbit, parity);
    }
};

TEST(DirectTransportOnPty, FetchesEachModelsReplyAndItsRuleReadsTheWeight) {
    for (int model : {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23, 24, 30}) {
        SCOPED_TRACE(model);
        const double weight = model == 16 ? 123450 : 12345;
        const std::string frame = simulator::frameFor({model, weight, 0, std::nullopt});
        Simulator sim({"--model", std::to_string(model), "--weight", std::to_string(weight)});
        ASSERT_FALSE(sim.path().empty());
        ScopedEnv com4("KORVALIN_COM4", sim.path());
        RealAttempt a(10);
        a.scale.VNUMERO = model;
        const std::string reply = a.go(static_cast<double>(frame.size()), "  chr(5)  ", model == 23 ? "e" : "n");
        EXPECT_EQ(reply, frame);
        EXPECT_TRUE(a.fx.boxes.shown.empty());
        a.run.CPESO = reply;
        applyReplyRule(a.run);
        EXPECT_EQ(a.run.VPESO, weight);
    }
}

TEST(DirectTransportOnPty, ReturnsExactlyTheOldestTotalbitBytes) {
    Simulator sim({"--model", "2", "--weight", "777", "--garbage", "\\x00#"});
    ScopedEnv com4("KORVALIN_COM4", sim.path());
    RealAttempt a(10);
    EXPECT_EQ(a.go(6), std::string("\0#D 00", 6));
}

TEST(DirectTransportOnPty, AContinuousScaleGivesAWholeFrameLengthFromWhereverItFalls) {
    Simulator sim({"--model", "9", "--weight", "4321", "--continuous", "20"});
    ScopedEnv com4("KORVALIN_COM4", sim.path());
    RealAttempt a(100);
    const std::string frame = simulator::frameFor({9, 4321, 0, std::nullopt});
    const std::string reply = a.go(static_cast<double>(frame.size()), "");
    ASSERT_EQ(reply.size(), frame.size());
    EXPECT_NE((frame + frame).find(reply), std::string::npos) << simulator::escape(reply);
}

TEST(DirectTransportOnPty, ASlowLineCompletesOnlyWithinTheMilesegWait) {
    // 300 baud, byte by byte: the 10-byte frame takes about 330 ms to arrive.
    Simulator sim({"--model", "12", "--weight", "5", "--baud", "300", "--trickle"});
    ScopedEnv com4("KORVALIN_COM4", sim.path());
    RealAttempt a(1000);
    EXPECT_EQ(a.go(10, "CHR(05)", "n", 300), simulator::frameFor({12, 5, 0, std::nullopt}));
}

TEST(DirectTransportOnPty, ASilentPortGivesNoSignalAndIsClosedAfterwards) {
    PtyPair pty;
    ScopedEnv com4("KORVALIN_COM4", pty.slavePath());
    FakeServices fx;  // virtual waits: 30,001 reads at once
    SelectedScale scale;
    scale.VMILESEG = 500;
    WeighingRun run(scale);
    EXPECT_EQ(BUSCA_PESO_DIRETO(run, {4, 2, 0}, 9600, 8, 1, "CHR(05)", "P", 8, "n"), "SEM_SINAL");
    EXPECT_EQ(pty.read(2), "\x05P");
    EXPECT_TRUE(fx.boxes.shown.empty());
    // Closed: the port opens again at once.
    long h = platform::serial::OPENCOMM("COM4", 1024, 256);
    EXPECT_GT(h, 0);
    platform::serial::CLOSECOMM(h);
}

TEST(DirectTransportOnPty, APortHeldElsewhereFailsAtOpening) {
    PtyPair pty;
    ScopedEnv com4("KORVALIN_COM4", pty.slavePath());
    long held = platform::serial::OPENCOMM("COM4", 1024, 256);
    ASSERT_GT(held, 0);
    FakeServices fx;
    SelectedScale scale;
    WeighingRun run(scale);
    EXPECT_EQ(BUSCA_PESO_DIRETO(run, {4, 2, 0}, 9600, 8, 1, "", "", 8, "n"), "");
    ASSERT_EQ(fx.boxes.shown.size(), 2u);
    EXPECT_EQ(fx.boxes.shown[0].text, "Erro ao abrir a Porta: COM 4");
    EXPECT_EQ(run.VERRO, "S");
    platform::serial::CLOSECOMM(held);
}

TEST(DirectTransportOnPty, AMissingDeviceFailsAtOpening) {
    ScopedEnv com4("KORVALIN_COM4", "/dev/nonexistent-tty");
    FakeServices fx;
    SelectedScale scale;
    WeighingRun run(scale);
    EXPECT_EQ(BUSCA_PESO_DIRETO(run, {4, 2, 0}, 9600, 8, 1, "", "", 8, "n"), "");
    ASSERT_EQ(fx.boxes.shown.size(), 2u);
    EXPECT_EQ(fx.boxes.shown[0].text, "Erro ao abrir a Porta: COM 4");
}

}  // namespace
}  // namespace korvalin::weighing
