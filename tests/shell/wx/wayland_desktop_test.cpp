// The program on a Wayland desktop, as Debian's default desktop runs it: a Wayland
// compositor (weston, headless) beside the X display that XWayland would serve there.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "support/file_contents.h"
#include "support/program_process.h"
#include "support/temp_folder.h"
#include "support/wx/x11_probe.h"

namespace korvalin::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::eventually;
using testing::ProgramProcess;
using testing::TempFolder;

const std::string kTitle = "Korvalin - Vs. 1.0004";
const std::string kBusyTitle = "Tecle Esc para Cancelar..";

// A headless weston with its socket in a private runtime folder, ended with its clients.
class WaylandCompositor {
public:
    WaylandCompositor() : socket_("korvalin-" + std::to_string(::getpid())) {
        ::chmod(runtime_.path().c_str(), 0700);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
            ::unsetenv("WAYLAND_DISPLAY");
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            const std::string socketOption = "--socket=" + socket_;
            ::execlp("weston", "weston", "--backend=headless-backend.so", socketOption.c_str(), nullptr);
            ::_exit(127);
        }
    }
    ~WaylandCompositor() {
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        ::kill(-pid_, SIGKILL);
    }
    WaylandCompositor(const WaylandCompositor&) = delete;
    WaylandCompositor& operator=(const WaylandCompositor&) = delete;

    // Whether clients can connect (weston is installed by scripts/install-deps).
    bool ready() const {
        return eventually([&] { return fs::exists(runtime_ / socket_); }, 5s);
    }
    // What a program of this desktop finds in its environment.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment() const {
        return {{"XDG_RUNTIME_DIR", runtime_.path()}, {"WAYLAND_DISPLAY", socket_}, {"GDK_BACKEND", std::nullopt}};
    }

private:
    TempFolder runtime_;
    std::string socket_;
    pid_t pid_ = -1;
};

void xdotool(const std::string& args) {
    ASSERT_EQ(std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()), 0) << args;
}

long shownWindowTitled(const std::string& title) {
    for (long w : testing::windowsTitled(title))
        if (testing::isViewable(w)) return w;
    return 0;
}

class WaylandDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(weston_.ready()) << "weston did not start";
        fs::create_directory(dir_ / "tmp");
        fs::copy_file(KORVALIN_SOURCE_DIR "/resources/MEDROVA.DBF", dir_ / "MEDROVA.DBF");
    }
    testing::ProgramStart start() const {
        testing::ProgramStart s;
        s.folder = dir_.path();
        s.environment = weston_.environment();
        s.environment.push_back({"TEMP", dir_ / "tmp"});
        s.environment.push_back({"KORVALIN_COM1", dir_ / "no-such-port"});
        return s;
    }

    WaylandCompositor weston_;
    TempFolder dir_;
};

TEST_F(WaylandDesktop, TheMainWindowIsOnTheXDisplayAndAHeldEscEndsACapture) {
    ProgramProcess program(start());
    long main = 0;
    ASSERT_TRUE(eventually([&] { return (main = shownWindowTitled(kTitle)) != 0; }))
        << "the main window on the X display";
    // The tool strip is where the click below expects it once the window is maximised.
    ASSERT_TRUE(eventually([&] {
        auto states = testing::windowStates(main);
        return std::find(states.begin(), states.end(), "_NET_WM_STATE_MAXIMIZED_VERT") != states.end();
    })) << "the main window maximised";
    std::this_thread::sleep_for(500ms);

    // The fourth tool button (x 243 to 323, just below the menu bar) starts the capture.
    xdotool("mousemove --window " + std::to_string(main) + " 283 60 click 1");
    ASSERT_TRUE(eventually([&] { return shownWindowTitled(kBusyTitle) != 0; })) << "the capture's busy window";

    xdotool("keydown Escape");
    const bool ended = eventually([&] { return shownWindowTitled(kBusyTitle) == 0; });
    xdotool("keyup Escape");
    EXPECT_TRUE(ended) << "a held Esc ends the capture";
    EXPECT_TRUE(fs::exists(dir_ / "peso.txt"));

    // The main window takes its close box again: the orderly exit.
    testing::requestClose(main);
    EXPECT_EQ(program.wait(), std::optional<int>(0));
}

TEST_F(WaylandDesktop, WithoutAnXDisplayTheProgramSaysSoAndEndsWithOne) {
    testing::ProgramStart s = start();
    s.environment.push_back({"DISPLAY", std::nullopt});
    s.standardError = dir_ / "stderr";
    ProgramProcess program(s);
    EXPECT_EQ(program.wait(), std::optional<int>(1));
    EXPECT_THAT(testing::fileContents(dir_ / "stderr"), ::testing::HasSubstr("Nenhuma tela X dispon\xC3\xADvel"));
    EXPECT_THAT(testing::fileContents(dir_ / "error.log"),
                ::testing::HasSubstr("Descri\xE7\xE3o.: Nenhuma tela X dispon\xEDvel (DISPLAY n\xE3o definido)"));
}

// A user who asks for Wayland where no compositor runs: the message names the compositor
// that could not be reached, not the X server that is there.
TEST(WaylandChosen, WithoutACompositorTheProgramNamesItAndEndsWithOne) {
    TempFolder dir;
    TempFolder runtime;  // no compositor's socket in it
    ::chmod(runtime.path().c_str(), 0700);
    fs::copy_file(KORVALIN_SOURCE_DIR "/resources/MEDROVA.DBF", dir / "MEDROVA.DBF");
    testing::ProgramStart s;
    s.folder = dir.path();
    s.environment = {{"GDK_BACKEND", "wayland"}, {"WAYLAND_DISPLAY", std::nullopt},
                     {"XDG_RUNTIME_DIR", runtime.path()}, {"TEMP", dir.path()}};
    s.standardError = dir / "stderr";
    ProgramProcess program(s);
    EXPECT_EQ(program.wait(), std::optional<int>(1));
    const std::string description =
        "com GDK_BACKEND=wayland (sem acesso ao compositor Wayland wayland-0)";
    EXPECT_THAT(testing::fileContents(dir / "stderr"), ::testing::HasSubstr(description));
    EXPECT_THAT(testing::fileContents(dir / "error.log"), ::testing::HasSubstr(description));
    EXPECT_THAT(testing::fileContents(dir / "error.log"), ::testing::Not(::testing::HasSubstr("servidor X")));
}

}  // namespace
}  // namespace korvalin::shell
