// The remote road through the real serial library, against the scale simulator
// (tools/scale-simulator) on a pseudo-terminal.

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "scale_frames.h"
#include "support/fakes.h"
#include "support/pty_pair.h"
#include "support/simulator_process.h"
#include "weighing/remote_transport.h"
#include "weighing/reply_rules.h"

namespace korvalin::weighing {
namespace {

using korvalin::testing::FakeServices;
using korvalin::testing::ScopedEnv;

// The simulator as a child process on a pseudo-terminal of its own.
struct Simulator : korvalin::testing::SimulatorProcess {
    explicit Simulator(std::vector<std::string> args)
        : SimulatorProcess(KORVALIN_SCALE_SIMULATOR, std::move(args)) {}
};

TEST(RemoteRoadOnPty, ReadsEveryModelFromTheSimulatorWithoutParity) {
    for (int model : {1, 2, 7, 9, 17, 19, 23}) {
        SCOPED_TRACE(model);
        const double weight = 12345;
        const std::string frame = simulator::frameFor({model, weight, 0, std::nullopt});
        const std::string reply = text::trimmed(frame);
        // The answer comes a little after the request, so that one read sees one frame.
        Simulator sim({"--model", std::to_string(model), "--weight", "12345", "--delay", "15"});
        ASSERT_FALSE(sim.path().empty());
        ScopedEnv com11("KORVALIN_COM11", sim.path());

        FakeServices fx;
        platform::services().clock = &platform::systemClock();  // the scale needs real time
        SelectedScale s;
        s.VNUMERO = {static_cast<double>(model), 2, 0};
        s.VPORTA = {11, 2, 0};
        s.VMILESEG = {40, 5, 0};
        WeighingRun run(s);
        const std::string got = BUSCA_PESO_REMOTO(run, s.VPORTA, 9600, 8, 1, "  chr(5)", "",
                                                  static_cast<double>(reply.size()));
        // A slow read may see the answer to the next request as well: all of it comes back.
        EXPECT_TRUE(got == reply || got == text::trimmed(frame + frame)) << simulator::escape(got);
        EXPECT_TRUE(fx.boxes.shown.empty());
        EXPECT_EQ(run.VERRO, "N");
        if (model != 7 && model != 19) {  // their rule reads the vendor library's text
            run.CPESO = got;
            applyReplyRule(run);
            EXPECT_EQ(run.VPESO, weight);
        }
    }
}

}  // namespace
}  // namespace korvalin::weighing
