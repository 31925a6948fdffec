#include "shell/wx/main_window.h"

#include <gtk/gtk.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include "platform/text.h"
#include "support/wx/gui_driver.h"

namespace korvalin::shell {
namespace {

using testing::pumpFor;
using testing::pumpUntil;

std::string ansi(const wxString& s) { return text::utf8ToCp1252(std::string(s.utf8_str())); }

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Commands c;
        c.iniciaTeste = [this] { ran.push_back("INICIA_TESTE"); };
        c.pesqMdv = [this](std::string_view mode) { ran.push_back("PESQ_MDV " + std::string(mode)); };
        c.sobre = [this] { ran.push_back("SOBRE"); };
        c.buscaBuffer = [this] { ran.push_back("BUSCA_BUFFER"); };
        window = new MainWindow(c);
        window->addMenuBar();
        window->Centre();
        window->addToolStrip(loadToolPictures());
        window->Maximize();
        window->Show();
        ASSERT_TRUE(pumpUntil([&] { return window->IsShownOnScreen(); }));
        window->Raise();
        pumpUntil([&] { return window->IsActive(); });
        pumpFor(std::chrono::milliseconds(200));
    }
    void TearDown() override {
        window->Destroy();
        pumpFor(std::chrono::milliseconds(50));
    }

    std::vector<PictureButton*> buttons() const {
        std::vector<PictureButton*> out;
        for (wxWindow* w : window->toolStrip()->GetChildren())
            if (auto* b = dynamic_cast<PictureButton*>(w)) out.push_back(b);
        return out;
    }

    // The screen centre of a bar item, from the toolkit's own layout of the bar.
    wxPoint barItemCentre(int index) const {
        GtkWidget* bar = window->GetMenuBar()->GetHandle();
        GList* items = gtk_container_get_children(GTK_CONTAINER(bar));
        GtkWidget* item = GTK_WIDGET(g_list_nth_data(items, static_cast<guint>(index)));
        g_list_free(items);
        GtkAllocation a;
        gtk_widget_get_allocation(item, &a);
        int ox = 0, oy = 0;
        gdk_window_get_origin(gtk_widget_get_window(item), &ox, &oy);
        return wxPoint(ox + a.x + a.width / 2, oy + a.y + a.height / 2);
    }

    void click(wxPoint where) {
        wxUIActionSimulator sim;
        sim.MouseMove(where);
        pumpFor(std::chrono::milliseconds(60));
        sim.MouseClick();
    }

    MainWindow* window = nullptr;
    std::vector<std::string> ran;
};

TEST_F(MainWindowTest, CarriesTitleMenuAndFiveButtons) {
    EXPECT_EQ(window->GetTitle(), "Korvalin - Vs. 1.0004");
    EXPECT_TRUE(window->GetIcon().IsOk());
    EXPECT_EQ(window->GetBackgroundColour(), *wxWHITE);
    EXPECT_TRUE(window->IsMaximized());

    wxMenuBar* bar = window->GetMenuBar();
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->GetMenuCount(), 4u);
    const char* captions[] = {"&Iniciar Teste", "C&adastrar / Alterar Medrova Eletronica ", "S&obre", "&Sair"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ansi(bar->GetMenuLabel(i)), captions[i]);
        EXPECT_EQ(bar->GetMenu(i)->GetMenuItemCount(), 0u) << "no submenus";
        EXPECT_TRUE(bar->IsEnabledTop(i));
    }

    ToolStrip* strip = window->toolStrip();
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->GetName(), "oPanel");
    EXPECT_EQ(strip->GetPosition(), wxPoint(0, 0));
    EXPECT_EQ(strip->GetSize().GetHeight(), 80);
    EXPECT_EQ(strip->GetSize().GetWidth(), window->GetClientSize().GetWidth());

    auto b = buttons();
    ASSERT_EQ(b.size(), 5u);
    const int xs[] = {0, 81, 162, 243, 324};
    const char* tips[] = {"Iniciar o Teste com a Medrova Eletronica", "Cadastrar / Alterar Medrovas Eletr\xF4nica",
                          "Informa\xE7\xF5" "es Sobre a Quenmar Inform\xE1tica", "Buscar o Buffer da Porta COM",
                          "Sair do Sistema"};
    const wxSize pictures[] = {{109, 98}, {65, 65}, {48, 50}, {80, 80}, {75, 75}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(b[i]->GetPosition(), wxPoint(xs[i], 2)) << i;
        EXPECT_EQ(b[i]->GetSize(), wxSize(80, 80)) << i;
        EXPECT_EQ(ansi(b[i]->GetToolTipText()), tips[i]) << i;
        EXPECT_EQ(b[i]->picture().GetSize(), pictures[i]) << i;
        EXPECT_TRUE(b[i]->picture().GetMask() || b[i]->picture().HasAlpha()) << "white is transparent";
    }

    // The strip follows the window's width.
    window->Restore();
    window->SetSize(700, 500);
    pumpUntil([&] { return window->GetClientSize().GetWidth() < 720; });
    pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(strip->GetSize().GetWidth(), window->GetClientSize().GetWidth());
}

TEST_F(MainWindowTest, ClickingABarItemRunsItsCommand) {
    click(barItemCentre(2));
    ASSERT_TRUE(pumpUntil([&] { return !ran.empty(); }));
    pumpFor(std::chrono::milliseconds(200));
    EXPECT_THAT(ran, ::testing::ElementsAre("SOBRE"));

    // The bar closed again: the next click on another item runs that one.
    click(barItemCentre(1));
    ASSERT_TRUE(pumpUntil([&] { return ran.size() == 2; }));
    click(barItemCentre(0));
    ASSERT_TRUE(pumpUntil([&] { return ran.size() == 3; }));
    pumpFor(std::chrono::milliseconds(200));
    EXPECT_THAT(ran, ::testing::ElementsAre("SOBRE", "PESQ_MDV C", "INICIA_TESTE"));
}

TEST_F(MainWindowTest, AltMnemonicRunsTheCommand) {
    wxUIActionSimulator sim;
    sim.Char('o', wxMOD_ALT);
    ASSERT_TRUE(pumpUntil([&] { return !ran.empty(); }));
    pumpFor(std::chrono::milliseconds(200));
    sim.Char('a', wxMOD_ALT);
    ASSERT_TRUE(pumpUntil([&] { return ran.size() == 2; }));
    pumpFor(std::chrono::milliseconds(200));
    EXPECT_THAT(ran, ::testing::ElementsAre("SOBRE", "PESQ_MDV C"));
}

// The mnemonics are the only shortcut keys: F10, the toolkit's key for the menu bar, runs
// nothing and leaves the bar as it was.
TEST_F(MainWindowTest, F10RunsNothing) {
    wxUIActionSimulator sim;
    sim.Char(WXK_F10);
    pumpFor(std::chrono::milliseconds(500));
    EXPECT_TRUE(ran.empty()) << ran.front();
    sim.Char('o', wxMOD_ALT);
    ASSERT_TRUE(pumpUntil([&] { return !ran.empty(); }));
    pumpFor(std::chrono::milliseconds(200));
    EXPECT_THAT(ran, ::testing::ElementsAre("SOBRE"));
}

TEST_F(MainWindowTest, AButtonRunsOnReleaseOverIt) {
    auto b = buttons();
    wxUIActionSimulator sim;
    // Pressed and released over the button: runs.
    sim.MouseMove(b[3]->GetScreenPosition() + wxPoint(40, 40));
    pumpFor(std::chrono::milliseconds(60));
    sim.MouseDown();
    ASSERT_TRUE(pumpUntil([&] { return b[3]->pressed(); }));
    EXPECT_TRUE(b[3]->HasFocus()) << "pressing gives the focus";
    EXPECT_TRUE(ran.empty()) << "nothing runs before the release";
    sim.MouseUp();
    ASSERT_TRUE(pumpUntil([&] { return !ran.empty(); }));
    EXPECT_THAT(ran, ::testing::ElementsAre("BUSCA_BUFFER"));

    // Pressed on a button, released elsewhere: nothing.
    sim.MouseMove(b[0]->GetScreenPosition() + wxPoint(40, 40));
    pumpFor(std::chrono::milliseconds(60));
    sim.MouseDown();
    ASSERT_TRUE(pumpUntil([&] { return b[0]->pressed(); }));
    sim.MouseMove(b[0]->GetScreenPosition() + wxPoint(40, 300));
    pumpFor(std::chrono::milliseconds(60));
    sim.MouseUp();
    pumpFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(b[0]->pressed());
    EXPECT_THAT(ran, ::testing::ElementsAre("BUSCA_BUFFER"));

    // Hover shows the raised frame state.
    sim.MouseMove(b[2]->GetScreenPosition() + wxPoint(40, 40));
    EXPECT_TRUE(pumpUntil([&] { return b[2]->hovered(); }));
    sim.MouseClick();
    ASSERT_TRUE(pumpUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran[1], "SOBRE");
}

}  // namespace
}  // namespace korvalin::shell
