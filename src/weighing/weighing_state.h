#pragma once
// The records that one test dialog and one weighing run share with everything they call.

#include <string>
#include <string_view>

#include "platform/text.h"
#include "shell/busy_window.h"

namespace korvalin::weighing {

// The reply text of a transport when no complete reply came in time.
inline constexpr std::string_view kNoSignal = "SEM_SINAL";

// The copy of the chosen scale record that the test dialog holds while it is open.
// Numbers keep their table field's width and decimals (they shape the port number in
// messages). Only the model selection writes them, all ten together.
struct SelectedScale {
    text::Number VNUMERO, VDIVISOR, VPORTA, VBAUD, VWORDBIT, VSTOPBIT, VMILESEG, VTOTALBIT;
    std::string VENVIA1 = std::string(20, ' ');
    std::string VENVIA2 = std::string(20, ' ');
};

// The state of one weighing run, created once its completeness check has passed and
// handed by reference to the transports and reply rules that the run calls.
struct WeighingRun {
    explicit WeighingRun(const SelectedScale& s) : scale(s) {}

    const SelectedScale& scale;  // read only during a run
    std::string VERRO = "N";     // "S" ends the run at the next decision
    int VCONTA = 0;              // attempt count
    double VPESO = 0;            // weight as the reply rule computed it
    double LIQ = 0;              // VPESO / VDIVISOR, the weight shown
    long VABRE = 0;              // port handle of the direct serial transport
    std::string CPESO;           // reply text of the current attempt
    std::string VCARACTER;       // status character a reply rule examines
    shell::BusyHandle ODLGHABLA; // the run's busy window

    bool failed() const { return VERRO == "S"; }
};

}  // namespace korvalin::weighing
