// One weighing as a user does it, end to end inside the real program's pieces: the
// shipped scale table opened by the start-up's ABRE_DBF, the test dialog INICIA_TESTE with
// the real port list and the real roads, the direct serial transport on a pseudo-terminal
// that the scale simulator answers on, the real busy window. The user's part is real key
// presses and a real mouse click; only the message boxes are recorded instead of shown,
// so that a fault shows up as a failed check rather than a box nobody closes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <fstream>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "platform/table/table.h"
#include "platform/wx/wx_services.h"
#include "registry/scale_table.h"
#include "shell/wx/busy_window_wx.h"
#include "support/fakes.h"
#include "support/temp_folder.h"
#include "support/wx/gui_driver.h"
#include "weighing/wx/test_dialog.h"

extern char** environ;

namespace korvalin::weighing {
namespace {

using namespace std::chrono_literals;
using korvalin::testing::pumpFor;
using korvalin::testing::pumpUntil;
using korvalin::testing::shownTopLevel;

// The simulator on a new pseudo-terminal, stopped at the end of the test.
class SimulatedScale {
public:
    SimulatedScale(const std::string& folder, std::vector<std::string> args) {
        std::string pathFile = folder + "/scale-path";
        std::vector<std::string> argv = {KORVALIN_BINARY_DIR "/scale-simulator", "--path-file",
                                         pathFile, "--quiet"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> raw;
        for (std::string& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        // Its standard output names the pseudo-terminal; the path file says the same.
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, raw[0], &quiet, nullptr, raw.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&quiet);
        for (int i = 0; i < 200 && pid_ && path_.empty(); ++i) {
            std::ifstream(pathFile) >> path_;
            if (path_.empty()) std::this_thread::sleep_for(10ms);
        }
    }
    ~SimulatedScale() {
        if (pid_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& path() const { return path_; }

private:
    pid_t pid_ = 0;
    std::string path_;
};

// The real busy window, counted.
struct CountedBusyWindows final : platform::BusyWindows {
    shell::WxBusyWindows real;
    int opened = 0;
    std::unique_ptr<platform::BusyWindowView> open(std::string_view oemText) override {
        ++opened;
        return real.open(oemText);
    }
};

TEST(WeighingEndToEnd, PickTheShippedModelPressBuscaPesoSeeTheWeight) {
    ASSERT_TRUE(std::filesystem::exists(KORVALIN_BINARY_DIR "/scale-simulator"));
    testing::TempFolder folder;
    std::filesystem::copy_file(KORVALIN_SOURCE_DIR "/resources/MEDROVA.DBF", folder / "MEDROVA.DBF");
    testing::CurrentFolder here(folder.path());

    // Model 2, "INDICADOR PADRAO MARCADOR D", on COM1 at 9600 baud: ENQ in, "D" and six
    // digits out.
    SimulatedScale scale(folder.path(), {"--model", "2", "--weight", "1234", "--baud", "9600"});
    ASSERT_FALSE(scale.path().empty());
    setenv("KORVALIN_COM1", scale.path().c_str(), 1);

    testing::FakeMessageBoxes boxes;
    platform::WxEventPump events;
    CountedBusyWindows busyWindows;
    platform::WxKeyState keys;
    platform::Services before =
        platform::install({&boxes, &events, &busyWindows, &platform::systemClock(), &keys});

    registry::ABRE_DBF();

    wxUIActionSimulator sim;
    std::string shownWeight;
    wxTheApp->CallAfter([&] {
        TestDialog* d = shownTopLevel<TestDialog>();
        if (!d) return;
        pumpFor(300ms);
        const wxString wanted = "INDICADOR PADRAO MARCADOR D";
        for (int i = 0; i < 30 && !d->modelList()->GetStringSelection().StartsWith(wanted + " "); ++i) {
            sim.Char(WXK_DOWN);
            pumpFor(80ms);
        }
        EXPECT_TRUE(d->modelList()->GetStringSelection().StartsWith(wanted));
        EXPECT_TRUE(pumpUntil([&] { return d->weighButton()->IsEnabled(); }));

        wxButton* button = d->weighButton();
        sim.MouseMove(button->GetScreenPosition() + button->GetSize() / 2);
        pumpFor(50ms);
        sim.MouseClick();
        pumpUntil([&] { return d->weightField()->GetValue() != "     0,0"; }, 10s);
        shownWeight = d->weightField()->GetValue().utf8_string();
        d->Close();
    });
    INICIA_TESTE();

    platform::table::closeAll();
    platform::install(before);
    unsetenv("KORVALIN_COM1");

    EXPECT_EQ(shownWeight, " 1.234,0");
    EXPECT_EQ(busyWindows.opened, 1);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
}

}  // namespace
}  // namespace korvalin::weighing
