#pragma once
// A close of the test dialog asked for while a weighing run is under way.
//
// While a box of the run is open it holds the kit's modal grab, and the kit then drops
// the window manager's close request for the dialog (the close box) and routes a click
// on the dialog to the box, which ignores it. A request or a click made while an attempt
// blocks waits in the window system's queue and is read only as the next box opens, so
// it meets the grab too. This watch notes both the moment the kit reads them from the
// window system, before any routing: the close request and a click (press and release)
// on the close button, whenever they come during a run. Keys are not watched: keys typed
// while an attempt blocks are dropped before the next box, as everywhere in the program.

#include <functional>

class wxButton;
class wxDialog;

namespace korvalin::weighing {

class CloseDuringRun {
public:
    // `running` tells whether a run is under way; `asked` is called for each close asked
    // for during one.
    CloseDuringRun(wxDialog& dialog, wxButton& closeButton, std::function<bool()> running,
                   std::function<void()> asked);
    ~CloseDuringRun();
    CloseDuringRun(const CloseDuringRun&) = delete;
    CloseDuringRun& operator=(const CloseDuringRun&) = delete;

    struct Watch;  // the kit's side

private:
    Watch* watch_;
};

}  // namespace korvalin::weighing
