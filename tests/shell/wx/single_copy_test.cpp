// The program itself, started as real processes on the test display: one running copy,
// the exits and their codes.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <wx/uiaction.h>

#include "shell/wx/window_helpers.h"
#include "support/program_process.h"
#include "support/temp_folder.h"
#include "support/wx/gui_driver.h"
#include "support/wx/x11_probe.h"

namespace korvalin::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::eventually;
using testing::TempFolder;

const std::string kTitle = "Korvalin - Vs. 1.0004";

bool has(const std::vector<std::string>& states, const std::string& s) {
    return std::find(states.begin(), states.end(), s) != states.end();
}

bool shownMaximised(long w) {
    auto s = testing::windowStates(w);
    return testing::isViewable(w) && has(s, "_NET_WM_STATE_MAXIMIZED_VERT") &&
           has(s, "_NET_WM_STATE_MAXIMIZED_HORZ") && !has(s, "_NET_WM_STATE_HIDDEN");
}

// The program in the test's folder, with the scratch folder under it.
class Program : public testing::ProgramProcess {
public:
    Program(const std::string& folder, std::vector<std::string> args) : ProgramProcess(startIn(folder, args)) {}

private:
    static testing::ProgramStart startIn(const std::string& folder, std::vector<std::string> args) {
        testing::ProgramStart s;
        s.folder = folder;
        s.args = std::move(args);
        s.environment = {{"TEMP", folder + "/tmp"}};
        return s;
    }
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir_ / "tmp");
        fs::copy_file(KORVALIN_SOURCE_DIR "/resources/MEDROVA.DBF", dir_ / "MEDROVA.DBF");
    }
    // Starts the first copy and waits for its main window on screen.
    long startFirst(Program& p) {
        long w = 0;
        EXPECT_TRUE(eventually([&] {
            auto found = testing::windowsTitled(kTitle);
            w = found.empty() ? 0 : found.front();
            return w != 0 && shownMaximised(w);
        })) << "the first copy's main window";
        std::this_thread::sleep_for(300ms);
        (void)p;
        return w;
    }
    std::string scratch(const std::string& name) { return dir_ / ("tmp/qm_temp/" + name); }

    TempFolder dir_;
};

TEST_F(ProgramTest, ASecondCopyRaisesTheFirstMaximisedAndEndsWithZero) {
    Program first(dir_.path(), {});
    long w = startFirst(first);
    ASSERT_NE(w, 0);
    ASSERT_TRUE(minimiseWindow(w));
    ASSERT_TRUE(eventually([&] { return has(testing::windowStates(w), "_NET_WM_STATE_HIDDEN"); }));

    Program second(dir_.path(), {"//ignored"});
    EXPECT_EQ(second.wait(), std::optional<int>(0));
    EXPECT_TRUE(eventually([&] { return shownMaximised(w); })) << "back on screen, maximised";
    EXPECT_TRUE(eventually([&] { return foregroundWindow() == w; })) << "in front";
    EXPECT_EQ(testing::windowsTitled(kTitle).size(), 1u) << "the second copy opened no window";
    EXPECT_TRUE(first.running());

    // The close box is the system Close command: SAIR empties the scratch folder.
    std::ofstream(scratch("leftover")) << "x";
    testing::requestClose(w);
    EXPECT_EQ(first.wait(), std::optional<int>(0));
    EXPECT_FALSE(fs::exists(scratch("leftover")));
    EXPECT_FALSE(fs::exists(dir_ / "error.log"));
}

TEST_F(ProgramTest, AnyArgumentSkipsTheCheck) {
    Program first(dir_.path(), {});
    long w = startFirst(first);
    ASSERT_NE(w, 0);
    // An empty argument counts: the copy goes on and finds the table in use.
    Program second(dir_.path(), {""});
    EXPECT_TRUE(eventually([&] { return !testing::windowsTitled("Aviso do Sistema").empty(); }))
        << "the second copy went on to open the table";
    EXPECT_TRUE(second.running());
}

TEST_F(ProgramTest, ACopyStillStartingIsFoundAndShown) {
    fs::remove(dir_ / "MEDROVA.DBF");  // the first copy stops at its start-up message
    Program first(dir_.path(), {});
    ASSERT_TRUE(eventually([&] { return !testing::windowsTitled("Aviso do Sistema").empty(); }));
    auto hidden = testing::windowsTitled(kTitle);
    ASSERT_EQ(hidden.size(), 1u) << "the main window exists, not shown";
    EXPECT_FALSE(testing::isViewable(hidden.front()));

    Program second(dir_.path(), {});
    EXPECT_EQ(second.wait(), std::optional<int>(0));
    EXPECT_TRUE(eventually([&] { return shownMaximised(hidden.front()); }));
}

TEST_F(ProgramTest, SairByItsMnemonicEndsWithZeroAndEmptiesTheScratchFolder) {
    Program first(dir_.path(), {});
    long w = startFirst(first);
    ASSERT_NE(w, 0);
    std::ofstream(scratch("leftover")) << "x";
    ASSERT_TRUE(eventually([&] { return foregroundWindow() == w; }));
    wxUIActionSimulator sim;
    sim.Char('s', wxMOD_ALT);
    EXPECT_EQ(first.wait(), std::optional<int>(0));
    EXPECT_FALSE(fs::exists(scratch("leftover")));
}

}  // namespace
}  // namespace korvalin::shell
