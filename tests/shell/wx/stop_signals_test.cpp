// SIGTERM, SIGINT and SIGHUP sent to the real program: each is the orderly exit (scratch
// folder emptied, the port released, exit code 0) from wherever the program is: idle, in
// a modal dialog, and while a weighing attempt or the capture tool blocks the GUI thread
// in its waits.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <thread>

#include "platform/table/table.h"
#include "registry/scale_record.h"
#include "support/program_process.h"
#include "support/pty_pair.h"
#include "support/temp_folder.h"
#include "support/wx/x11_probe.h"

namespace korvalin::shell {
namespace {

namespace fs = std::filesystem;
namespace table = platform::table;
using namespace std::chrono_literals;
using testing::eventually;
using testing::TempFolder;

const std::string kTitle = "Korvalin - Vs. 1.0004";
const std::string kTestDialogTitle = "Busca de Peso Eletronico";
const std::string kBusyTitle = "Tecle Esc para Cancelar..";
const std::string kAboutTitle = "Informa\xC3\xA7\xC3\xB5" "es da Quenmar Inform\xC3\xA1tica Ltda";

// One model on COM1 that asks nothing and waits a minute before each read: every attempt
// blocks, on the direct road in its wait, on the remote road poll after poll.
void writeSilentScaleTable(const fs::path& folder) {
    table::createTable(folder / "MEDROVA.DBF", registry::installedLayout(), 0x03);
    table::WorkArea& t = table::use(folder / "MEDROVA.DBF", "SILENT");
    t.appendBlank();
    t.write("NUMERO", 1);
    t.write("MARCA", "INDICADOR SEM RESPOSTA");
    t.write("DIVISOR", 1);
    t.write("PORTA", 1);
    t.write("BAUD", 9600);
    t.write("WORDBIT", 8);
    t.write("STOPBIT", 1);
    t.write("MILESEG", 60000);
    t.write("TOTALBIT", 8);
    t.write("ENVIA1", "");
    t.write("ENVIA2", "");
    table::closeAll();
}

void xdotool(const std::string& args) {
    ASSERT_EQ(std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()), 0) << args;
}

long shownWindowTitled(const std::string& title) {
    for (long w : testing::windowsTitled(title))
        if (testing::isViewable(w)) return w;
    return 0;
}

// Whether a program holds the terminal exclusively. The flag outlives the holder's
// descriptor on a pseudo-terminal whose master stays open, so it also tells whether the
// program released the port before it ended.
bool heldExclusively(const std::string& tty) {
    int fd = ::open(tty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return true;  // refused: held
    int exclusive = 0;
    const bool known = ::ioctl(fd, TIOCGEXCL, &exclusive) == 0;
    ::close(fd);
    return !known || exclusive != 0;
}

enum class Doing { Idle, AboutBoxOpen, DirectWeighing, RemoteWeighing, Capture };

struct Case {
    Doing doing;
    int signal;
};

std::string nameOf(const Case& c) {
    const char* doing[] = {"Idle", "AboutBoxOpen", "DirectWeighing", "RemoteWeighing", "Capture"};
    const char* signal = c.signal == SIGTERM ? "Sigterm" : c.signal == SIGINT ? "Sigint" : "Sighup";
    return std::string(doing[static_cast<int>(c.doing)]) + signal;
}

std::string nameOf(const ::testing::TestParamInfo<Case>& info) { return nameOf(info.param); }

void PrintTo(const Case& c, std::ostream* os) { *os << nameOf(c); }

class StopSignal : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        fs::create_directory(dir_ / "tmp");
        writeSilentScaleTable(dir_.path());
    }

    testing::ProgramStart start(bool remoteSession) const {
        testing::ProgramStart s;
        s.folder = dir_.path();
        s.environment = {{"TEMP", dir_ / "tmp"}, {"KORVALIN_COM1", scale_.slavePath()}};
        // A desktop session of the RDP server: DISPLAY is the test's own local display.
        s.environment.push_back({"XRDP_SESSION", remoteSession ? std::optional<std::string>("1") : std::nullopt});
        return s;
    }

    // Starts what the case is doing at the moment the signal comes, from the shown main
    // window, as a user does it. A key or a click that a busy machine loses is given
    // again; once taken, a repeat does nothing (one model to pick, a weighing or a
    // capture under way takes no further command).
    void beginDoing(Doing doing, long main) {
        if (doing == Doing::Idle) return;
        const std::string window = std::to_string(main);
        if (doing == Doing::AboutBoxOpen) {
            // A modal dialog's own message loop.
            ASSERT_TRUE(untilShown(kAboutTitle, "windowactivate --sync " + window + " key alt+o")) << "the about box";
            return;
        }
        if (doing == Doing::Capture) {
            // The fourth tool button (x 243 to 323, just below the menu bar).
            ASSERT_TRUE(untilShown(kBusyTitle, "mousemove --window " + window + " 283 60 click 1"))
                << "the capture's busy window";
        } else {
            ASSERT_TRUE(untilShown(kTestDialogTitle, "windowactivate --sync " + window + " key alt+i"))
                << "the test dialog";
            std::this_thread::sleep_for(300ms);
            // Picks the one model, then "&Busca Peso".
            ASSERT_TRUE(untilShown(kBusyTitle, "key Down sleep 0.3 key alt+b")) << "the weighing's busy window";
        }
        ASSERT_TRUE(eventually([&] { return heldExclusively(scale_.slavePath()); })) << "COM1 held";
        std::this_thread::sleep_for(300ms);  // well inside the blocking wait
    }

    static bool untilShown(const std::string& title, const std::string& xdotoolArgs) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            xdotool(xdotoolArgs);
            if (eventually([&] { return shownWindowTitled(title) != 0; }, 4s)) return true;
        }
        return false;
    }

    std::string scratch(const std::string& name) const { return dir_ / ("tmp/qm_temp/" + name); }

    TempFolder dir_;
    testing::PtyPair scale_;  // COM1; the scale never says a word
};

TEST_P(StopSignal, EndsInOrderWithZeroFromWhereverTheProgramIs) {
    const Case c = GetParam();
    testing::ProgramProcess program(start(c.doing == Doing::RemoteWeighing));
    long main = 0;
    ASSERT_TRUE(eventually([&] {
        main = shownWindowTitled(kTitle);
        if (!main) return false;
        auto states = testing::windowStates(main);
        return std::find(states.begin(), states.end(), "_NET_WM_STATE_MAXIMIZED_VERT") != states.end();
    })) << "the main window, maximised";
    std::this_thread::sleep_for(500ms);
    std::ofstream(scratch("leftover")) << "x";

    beginDoing(c.doing, main);
    if (::testing::Test::HasFatalFailure()) return;

    program.signal(c.signal);
    // A liveness bound, far above what the exit takes and far below the minute that the
    // blocked wait would last.
    EXPECT_EQ(program.wait(5s), std::optional<int>(0));
    EXPECT_FALSE(fs::exists(scratch("leftover"))) << "the scratch folder emptied";
    EXPECT_FALSE(heldExclusively(scale_.slavePath())) << "COM1 released";
    EXPECT_FALSE(fs::exists(dir_ / "error.log"));
}

INSTANTIATE_TEST_SUITE_P(, StopSignal,
                         ::testing::Values(Case{Doing::Idle, SIGTERM}, Case{Doing::Idle, SIGINT},
                                           Case{Doing::Idle, SIGHUP}, Case{Doing::AboutBoxOpen, SIGTERM},
                                           Case{Doing::DirectWeighing, SIGTERM},
                                           Case{Doing::DirectWeighing, SIGINT},
                                           Case{Doing::DirectWeighing, SIGHUP},
                                           Case{Doing::RemoteWeighing, SIGTERM},
                                           Case{Doing::RemoteWeighing, SIGINT},
                                           Case{Doing::RemoteWeighing, SIGHUP}, Case{Doing::Capture, SIGTERM},
                                           Case{Doing::Capture, SIGINT}, Case{Doing::Capture, SIGHUP}),
                         [](const ::testing::TestParamInfo<Case>& i) { return nameOf(i); });

}  // namespace
}  // namespace korvalin::shell
