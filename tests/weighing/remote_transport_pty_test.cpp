// The remote road through the real serial library, against the scale simulator
// (tools/scale-simulator) on a pseudo-terminal.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "scale_frames.h"
#include "support/fakes.h"
#include "support/pty_pair.h"
#include "weighing/remote_transport.h"
#include "weighing/reply_rules.h"

extern char** environ;

namespace korvalin::weighing {
namespace {

using korvalin::testing::FakeServices;
using korvalin::testing::ScopedEnv;

// The simulator as a child process on a pseudo-terminal of its own; path() is its slave.
class Simulator {
public:
    explicit Simulator(std::vector<std::string> args) {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        args.insert(args.begin(), {KORVALIN_SCALE_SIMULATOR, "--quiet"});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, KORVALIN_SCALE_SIMULATOR, &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') path_ += c;
        ::close(out[0]);
    }
    ~Simulator() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& path() const { return path_; }

private:
    pid_t pid_ = -1;
    std::string path_;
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
