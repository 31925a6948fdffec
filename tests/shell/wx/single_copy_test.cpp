// The program itself, started as real processes on the test display: one running copy,
// the main window as it starts, the exits and their codes.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <wx/display.h>
#include <wx/uiaction.h>

#include "shell/wx/window_helpers.h"
#include "support/program_process.h"
#include "support/temp_folder.h"
#include "support/wx/gui_driver.h"
#include "support/wx/screen_pixels.h"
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

// Whether every pixel of an area of the window (from its top-left corner) is white: the
// main window's background, painted.
bool paintedWhite(long window, int left, int top, int width, int height) {
    int x = 0, y = 0, w = 0, h = 0;
    if (!testing::windowArea(window, x, y, w, h)) return false;
    std::vector<std::uint32_t> pixels = testing::screenPixels(x + left, y + top, width, height);
    return !pixels.empty() && std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p == 0xFFFFFF; });
}

// The screen row of the tool buttons' top edge: the strip's shadow line and its white
// highlight line lie above it and run on past the last button. -1 when not found.
int toolButtonsTop(long window) {
    int x = 0, y = 0, w = 0, h = 0;
    if (!testing::windowArea(window, x, y, w, h)) return -1;
    std::vector<std::uint32_t> column = testing::screenPixels(x + 500, y, 1, 200);
    auto dark = [](std::uint32_t p) { return ((p >> 16) & 0xFF) < 180 && ((p >> 8) & 0xFF) < 180 && (p & 0xFF) < 180; };
    for (size_t i = 1; i < column.size(); ++i)
        if (column[i] == 0xFFFFFF && dark(column[i - 1])) return y + static_cast<int>(i) + 1;
    return -1;
}

// White pixels along the top edge of the first tool button: its raised frame draws that
// edge white, the picture and the strip's face under it are not.
int whiteAlongTheFirstButtonsTop(long window, int top) {
    int x = 0, y = 0, w = 0, h = 0;
    if (!testing::windowArea(window, x, y, w, h)) return -1;
    std::vector<std::uint32_t> row = testing::screenPixels(x, top, 80, 1);
    return static_cast<int>(std::count(row.begin(), row.end(), 0xFFFFFFu));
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
        // The pointer away from where the main window's buttons will be.
        wxUIActionSimulator().MouseMove(wxPoint(900, 900));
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
    EXPECT_TRUE(eventually([&] { return paintedWhite(hidden.front(), 20, 20, 200, 200); })) << "painted, not black";
}

// The same while the first copy is still opening, its window not shown yet: the first
// copy is held (stopped) the moment its window exists, and goes on once the second copy
// has ended.
TEST_F(ProgramTest, ACopyStillOpeningIsShownMaximisedAndPainted) {
    std::unique_ptr<Program> first;
    long hidden = 0;
    for (int attempt = 0; attempt < 5 && !hidden; ++attempt) {
        first = std::make_unique<Program>(dir_.path(), std::vector<std::string>{});
        long found = 0;
        for (auto end = std::chrono::steady_clock::now() + 10s; !found && std::chrono::steady_clock::now() < end;) {
            auto windows = testing::windowsTitled(kTitle);
            found = windows.empty() ? 0 : windows.front();
        }
        first->signal(SIGSTOP);
        if (found && !testing::isViewable(found)) {
            hidden = found;
        } else {
            first->signal(SIGKILL);
            first->wait();
        }
    }
    ASSERT_NE(hidden, 0) << "the first copy was never caught before it showed its window";

    Program second(dir_.path(), {});
    EXPECT_EQ(second.wait(), std::optional<int>(0));
    first->signal(SIGCONT);
    EXPECT_TRUE(eventually([&] { return shownMaximised(hidden); }));
    EXPECT_TRUE(eventually([&] { return paintedWhite(hidden, 600, 300, 200, 200); })) << "painted, not black";
    EXPECT_EQ(testing::windowsTitled(kTitle).size(), 1u);
}

// At start no tool button has the keyboard focus: none draws its raised frame at rest,
// before and after the pointer has passed over it.
TEST_F(ProgramTest, NoToolButtonHasTheFocusAtStart) {
    Program first(dir_.path(), {});
    long w = startFirst(first);
    ASSERT_NE(w, 0);
    int top = toolButtonsTop(w);
    ASSERT_GE(top, 0) << "the tool strip's edge";
    EXPECT_LT(whiteAlongTheFirstButtonsTop(w, top), 40) << "no frame at rest";

    // The reading sees a frame where there is one: the pointer over the button.
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(testing::windowArea(w, x, y, width, height));
    wxUIActionSimulator sim;
    sim.MouseMove(wxPoint(x + 40, top + 40));
    EXPECT_TRUE(eventually([&] { return whiteAlongTheFirstButtonsTop(w, top) >= 78; })) << "framed under the pointer";
    sim.MouseMove(wxPoint(x + 600, y + 500));
    EXPECT_TRUE(eventually([&] { return whiteAlongTheFirstButtonsTop(w, top) < 40; }))
        << "no frame once the pointer has left: the button has no focus";
}

// Restored from maximised, the main window, frame and all, is the screen at (0, 0).
TEST_F(ProgramTest, RestoredFromMaximisedTheFrameIsTheScreen) {
    Program first(dir_.path(), {});
    long w = startFirst(first);
    ASSERT_NE(w, 0);
    testing::requestUnmaximise(w);
    ASSERT_TRUE(eventually([&] { return !has(testing::windowStates(w), "_NET_WM_STATE_MAXIMIZED_VERT"); }));
    wxRect screen = wxDisplay(0u).GetGeometry();
    testing::FrameArea frame;
    EXPECT_TRUE(eventually([&] {
        return testing::frameArea(w, frame) && frame.x == 0 && frame.y == 0 && frame.width == screen.width &&
               frame.height == screen.height;
    })) << "frame " << frame.width << " x " << frame.height << " at (" << frame.x << ", " << frame.y << ") on a "
        << screen.width << " x " << screen.height << " screen";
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
