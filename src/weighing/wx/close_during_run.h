#pragma once
// A close of the test dialog asked for while a weighing run is under way.
//
// The run's message boxes are modal: while one is open the kit drops the window
// manager's close request for the dialog (the close box) and every click on the disabled
// dialog, and a request or a click made while an attempt blocks is read only once the
// next box is about to open, so it would meet the disabled dialog too. This watch notes
// them at the moment the kit reads them: the close request whenever it comes during the
// run, a click on the close button when the dialog was not disabled by a box at that
// moment. Keys are not watched: keys typed while an attempt blocks are dropped before
// the next box, as everywhere in the program.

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

    struct Watch;

private:
    Watch* watch_;
};

}  // namespace korvalin::weighing
