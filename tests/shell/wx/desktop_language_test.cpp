// The program itself on a Brazilian Portuguese desktop (LANG=pt_BR.UTF-8), read from
// outside through the accessibility tree: the window kit speaks the desktop's language,
// while the system's own numbers keep the system's own format.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <wx/display.h>

#include "platform/cp1252_literal.h"
#include "platform/text.h"
#include "support/accessibility.h"
#include "support/program_process.h"
#include "support/simulator_process.h"
#include "support/temp_folder.h"
#include "support/wx/x11_probe.h"

namespace korvalin::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace korvalin::literals;
using testing::AccessibleNode;
using testing::eventually;

testing::ProgramStart portugueseDesktop(const testing::TempFolder& folder) {
    fs::create_directory(folder / "tmp");
    testing::ProgramStart s;
    s.folder = folder.path();
    s.environment = {{"TEMP", folder / "tmp"},      {"LANG", "pt_BR.UTF-8"},    {"LC_ALL", std::nullopt},
                     {"LC_NUMERIC", std::nullopt}, {"LC_MESSAGES", std::nullopt}, {"LANGUAGE", std::nullopt}};
    return s;
}

const AccessibleNode* find(const std::vector<AccessibleNode>& tree, const std::string& role, const std::string& name = {}) {
    for (const AccessibleNode& n : tree)
        if (n.role == role && (name.empty() || n.name == name)) return &n;
    return nullptr;
}

void pressKeys(const std::string& keys) {
    ASSERT_EQ(std::system(("xdotool key --delay 60 " + keys).c_str()), 0) << keys;
}

void clickAt(const AccessibleNode& n) {
    std::string at = std::to_string(n.x + n.width / 2) + " " + std::to_string(n.y + n.height / 2);
    ASSERT_EQ(std::system(("xdotool mousemove " + at + " sleep 0.1 click 1").c_str()), 0);
}

// The start-up's stop box for a missing table: GTK's Portuguese name for its kind and
// its button, the system's text whole.
TEST(ProgramOnAPortugueseDesktop, TheStartUpStopBoxIsNamedInTheDesktopsLanguage) {
    testing::AccessibilityBus bus;
    ASSERT_TRUE(bus.ready());
    testing::TempFolder folder;  // no MEDROVA.DBF
    testing::ProgramProcess program(portugueseDesktop(folder));
    std::vector<AccessibleNode> tree;
    ASSERT_TRUE(eventually([&] {
        tree = bus.tree(program.pid());
        return find(tree, "alert") && find(tree, "push button");
    })) << "the stop box in the accessibility tree";
    EXPECT_EQ(find(tree, "alert")->name, "Erro");
    EXPECT_EQ(find(tree, "push button")->name, "OK");
    const AccessibleNode* label = find(tree, "label");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text, text::cp1252ToUtf8("Não foi possivel Localizar o Arquivo de Lista de Medrovas, a "
                                              "Reinstalação do Sistema Resolve o Problema"_w));
    auto boxes = testing::windowsTitled("Aviso do Sistema");
    ASSERT_EQ(boxes.size(), 1u);
    auto states = testing::windowStates(boxes.front());
    EXPECT_NE(std::find(states.begin(), states.end(), "_NET_WM_STATE_SKIP_TASKBAR"), states.end());
    // Its owner, the main window, is not shown yet: the box is centred on the screen.
    const wxRect screen = wxDisplay(0u).GetGeometry();
    testing::FrameArea frame;
    EXPECT_TRUE(eventually([&] {
        return testing::frameArea(boxes.front(), frame) && std::abs(frame.centreX() - screen.width / 2) <= 2 &&
               std::abs(frame.centreY() - screen.height / 2) <= 2;
    }, 3s)) << "frame at " << frame.x << "," << frame.y << " size " << frame.width << "x" << frame.height;
}

// A whole weighing: the test dialog opened with Alt+I, the model picked with the arrow
// keys, "Busca Peso" clicked, the scale simulator answering 1234 on COM1. The weight
// shows with the system's decimal comma and thousands point, as on any desktop.
TEST(ProgramOnAPortugueseDesktop, AWeighingShowsItsWeightByTheSystemsOwnRules) {
    testing::AccessibilityBus bus;
    ASSERT_TRUE(bus.ready());
    testing::TempFolder folder;
    fs::copy_file(KORVALIN_SOURCE_DIR "/resources/MEDROVA.DBF", folder / "MEDROVA.DBF");
    testing::SimulatorProcess scale(KORVALIN_BINARY_DIR "/scale-simulator", {"--model", "2", "--weight", "1234", "--baud", "9600"});
    ASSERT_FALSE(scale.path().empty());
    testing::ProgramStart start = portugueseDesktop(folder);
    start.environment.push_back({"KORVALIN_COM1", scale.path()});
    testing::ProgramProcess program(start);

    ASSERT_TRUE(eventually([&] {
        for (long w : testing::windowsTitled("Korvalin - Vs. 1.0004"))
            if (testing::isViewable(w) && testing::activeWindow() == w) return true;
        return false;
    })) << "the main window";
    std::this_thread::sleep_for(300ms);
    pressKeys("alt+i");

    std::vector<AccessibleNode> tree;
    auto comboText = [&]() -> std::string {
        // The model list's own field: the text object under the combo box.
        auto combo = std::find_if(tree.begin(), tree.end(), [](auto& n) { return n.role == "combo box"; });
        for (auto it = combo; it != tree.end(); ++it)
            if (it->role == "text" && it != combo) return it->text;
        return {};
    };
    ASSERT_TRUE(eventually([&] {
        tree = bus.tree(program.pid());
        return find(tree, "push button", "Busca Peso") && find(tree, "combo box");
    })) << "the test dialog";
    const std::string wanted = "INDICADOR PADRAO MARCADOR D";
    for (int i = 0; i < 30 && comboText().rfind(wanted, 0) != 0; ++i) {
        pressKeys("Down");
        std::this_thread::sleep_for(100ms);
        tree = bus.tree(program.pid());
    }
    ASSERT_EQ(comboText().rfind(wanted, 0), 0u) << "picked: " << comboText();
    std::this_thread::sleep_for(300ms);
    tree = bus.tree(program.pid());
    const AccessibleNode* button = find(tree, "push button", "Busca Peso");
    ASSERT_TRUE(button);
    clickAt(*button);

    // The weight field: the dialog's text object that is not the model list's.
    std::string weight;
    EXPECT_TRUE(eventually([&] {
        tree = bus.tree(program.pid());
        for (const AccessibleNode& n : tree)
            if (n.role == "text" && n.text.find(",") != std::string::npos) weight = n.text;
        return weight == " 1.234,0";
    }, 15s)) << "shown: \"" << weight << "\"";
}

}  // namespace
}  // namespace korvalin::shell
