#pragma once
// The main window: title, icon 1004, white, the menu bar of four commands without
// submenus and the 80 px tool strip with five flat picture buttons.

#include <array>
#include <functional>
#include <string>

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "shell/startup.h"

namespace korvalin::shell {

// A flat owner-drawn picture button: no frame at rest, a raised one-pixel frame while the
// pointer is over it or while it has the focus, sunken while held down; the picture is
// centred (a larger one shows its middle) with white pixels transparent. The action runs
// when the left button is released over the button it was pressed on.
class PictureButton final : public wxWindow {
public:
    PictureButton(wxWindow* parent, const wxPoint& pos, const wxBitmap& picture,
                  const wxString& tooltip, std::function<void()> action);

    // Only a press gives a button the focus: no Tab stop, and none at start.
    bool AcceptsFocusFromKeyboard() const override { return false; }

    bool pressed() const { return pressed_; }
    bool hovered() const { return hovered_; }
    const wxBitmap& picture() const { return picture_; }

private:
    void paint();
    wxBitmap picture_;
    std::function<void()> action_;
    bool pressed_ = false;
    bool hovered_ = false;
};

// The tool strip "oPanel": button face, a shadow line on its top row and a highlight line
// on its second.
class ToolStrip final : public wxPanel {
public:
    explicit ToolStrip(wxWindow* parent);
};

// The five tool-strip pictures, bitmaps 1013, 1009, 1008, 1010, 1011 in that order.
struct ToolPictures {
    wxBitmap OBMPLOGO2, OBMPLOGO3, OBMPLOGO4, OBMPLOGO5, OBMPLOGO6;
};
ToolPictures loadToolPictures();

class MainWindow final : public wxFrame {
public:
    // Screen-sized at (0, 0), hidden; its exit callback is SAIR.
    explicit MainWindow(const Commands& commands);

    void addMenuBar();
    void addToolStrip(const ToolPictures& pictures);

    // The captions of the four commands, in order.
    static const std::array<std::string, 4>& menuCaptions();  // Windows-1252

    ToolStrip* toolStrip() const { return strip_; }

private:
    void runMenu(int index);
    bool held() const { return commands_.commandsHeld && commands_.commandsHeld(); }
    void onMenuOpen(wxMenuEvent& e);

    Commands commands_;
    ToolStrip* strip_ = nullptr;
    long long lastMenuCloseMs_ = -1000;
};

}  // namespace korvalin::shell
