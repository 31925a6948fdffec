// The program's message boxes on a Brazilian Portuguese desktop, read from outside as a
// user's tools read them: the accessibility tree (what a screen reader hears), the window
// properties (what a taskbar and the window manager see), the frames' places, the
// clipboard after Ctrl+C, and real key presses through the X server.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "support/accessibility.h"
#include "support/program_process.h"
#include "support/temp_folder.h"
#include "support/wx/gui_driver.h"
#include "support/wx/x11_probe.h"

namespace korvalin::platform {
namespace {

using namespace std::chrono_literals;
using testing::AccessibleNode;
using testing::eventually;

const char* const kTitle = "Aviso do Sistema";
const char* const kOwner = "Dono da Caixa";
// A text of the system long enough to take two lines (UTF-8 here; the program holds it
// in Windows-1252).
const char* const kText =
    "O Sistema J\u00e1 Fez 10 Tentativas de Leitura da Medrova e N\u00e3o Obteve Sucesso, Deseja Continuar "
    "Tentando ?";

long shownWindowTitled(const std::string& title) {
    long found = 0;
    eventually([&] {
        for (long w : testing::windowsTitled(title))
            if (testing::isViewable(w)) return (found = w) != 0;
        return false;
    });
    return found;
}

std::vector<AccessibleNode> nodes(const std::vector<AccessibleNode>& tree, const std::string& role) {
    std::vector<AccessibleNode> out;
    for (const AccessibleNode& n : tree)
        if (n.role == role) out.push_back(n);
    return out;
}

// The clipboard's text as another program pastes it; empty when it holds none.
std::string clipboardText() {
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

void pressKeys(const std::string& keys) {
    ASSERT_EQ(std::system(("xdotool key --delay 60 " + keys).c_str()), 0) << keys;
}

testing::ProgramStart probe(const std::string& folder, const std::string& kind, int x, int y) {
    testing::ProgramStart s;
    s.folder = folder;
    s.executable = KORVALIN_BINARY_DIR "/tests/message_box_probe";
    s.args = {kind, std::to_string(x), std::to_string(y), kTitle, kText};
    s.environment = {{"LANG", "pt_BR.UTF-8"}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt},
                     {"LANGUAGE", std::nullopt}};
    return s;
}

struct Kind {
    const char* kind;
    const char* accessibleName;         // GTK's Portuguese word for the kind
    std::vector<std::string> buttons;   // left to right
    int enterAnswer;                    // the exit code: 10 Yes, 0 OK
};

TEST(MessageBoxOnAPortugueseDesktop, ReadsAsGtkWordsItAndCopiesWrapsAndPlacesItselfAsGtkDoes) {
    testing::AccessibilityBus bus;
    ASSERT_TRUE(bus.ready()) << "a private accessibility bus";
    testing::TempFolder folder;
    const Kind kinds[] = {
        {"question", "Pergunta", {"N\u00e3o", "Sim"}, 10},
        {"stop", "Erro", {"OK"}, 0},
        {"information", "Informa\u00e7\u00e3o", {"OK"}, 0},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.kind);
        // The owner well away from the screen's centre, as a dialog the user has moved.
        testing::ProgramProcess program(probe(folder.path(), k.kind, 640, 560));
        long box = shownWindowTitled(kTitle);
        ASSERT_NE(box, 0) << "the box is on screen";
        long owner = shownWindowTitled(kOwner);
        ASSERT_NE(owner, 0);

        // What assistive technology reads.
        std::vector<AccessibleNode> tree;
        ASSERT_TRUE(eventually([&] {
            tree = bus.tree(program.pid());
            return !nodes(tree, "alert").empty() && nodes(tree, "push button").size() == k.buttons.size();
        })) << "the box in the accessibility tree";
        auto alerts = nodes(tree, "alert");
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].name, k.accessibleName);
        auto labels = nodes(tree, "label");
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels[0].text, kText) << "the system's text, byte for byte: no line break written into it";
        EXPECT_EQ(labels[0].name, kText);
        EXPECT_GE(labels[0].height, 2 * 14) << "wrapped by the label: two lines at least";
        auto buttons = nodes(tree, "push button");
        std::sort(buttons.begin(), buttons.end(), [](auto& a, auto& b) { return a.x < b.x; });
        std::vector<std::string> names;
        for (auto& b : buttons) names.push_back(b.name);
        EXPECT_EQ(names, k.buttons);

        // What a taskbar and the window manager see.
        auto states = testing::windowStates(box);
        EXPECT_NE(std::find(states.begin(), states.end(), "_NET_WM_STATE_SKIP_TASKBAR"), states.end())
            << "no taskbar entry";
        EXPECT_EQ(testing::transientFor(box), owner);
        testing::FrameArea boxFrame, ownerFrame;
        ASSERT_TRUE(eventually([&] {
            return testing::frameArea(box, boxFrame) && testing::frameArea(owner, ownerFrame) &&
                   std::abs(boxFrame.centreX() - ownerFrame.centreX()) <= 2 &&
                   std::abs(boxFrame.centreY() - ownerFrame.centreY()) <= 2;
        }, 3s)) << "centred on its owner: box frame at " << boxFrame.x << "," << boxFrame.y << " size "
                << boxFrame.width << "x" << boxFrame.height << ", owner frame at " << ownerFrame.x << ","
                << ownerFrame.y << " size " << ownerFrame.width << "x" << ownerFrame.height;

        // Ctrl+C, then another program pastes.
        ASSERT_TRUE(eventually([&] { return testing::activeWindow() == box; })) << "the box is active";
        pressKeys("ctrl+c");
        std::string pasted;
        EXPECT_TRUE(eventually([&] { return (pasted = clipboardText()) == kText; }, 3s)) << "pasted: " << pasted;

        pressKeys("Return");
        EXPECT_EQ(program.wait(), std::optional<int>(k.enterAnswer)) << "Enter gives the default answer";
    }
}

}  // namespace
}  // namespace korvalin::platform
