#pragma once
// BUSCA_PESO: one weighing run, the click action of the test dialog's weigh button.

#include <functional>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "weighing/test_dialog_state.h"
#include "weighing/weighing_state.h"

namespace korvalin::weighing {

// The roads by which one attempt gets its reply text, and the reply rule that cuts the
// weight out of it. realRoads() gives the program's own; tests give fakes.
struct WeighingRoads {
    using Number = text::Number;

    // true inside a remote-desktop session: every model then goes the remote road.
    std::function<bool()> OS_ISWTSCLIENT;
    std::function<std::string(WeighingRun&, const Number& nPorta, const Number& nBaud,
                              const Number& nData, const Number& nStop,
                              const std::string& cEnvia1, const std::string& cEnvia2,
                              const Number& nTotal)>
        BUSCA_PESO_REMOTO;
    std::function<std::string(WeighingRun&, const Number& nPorta, const Number& nBaud,
                              const Number& nData, const Number& nStop,
                              const std::string& cEnvia1, const std::string& cEnvia2,
                              const Number& nTotal, std::string_view cParity)>
        BUSCA_PESO_DIRETO;
    std::function<std::string(WeighingRun&, const Number& nPorta, const Number& nBaud,
                              const Number& nData, const Number& nStop)>
        PESO_ZORVADI_DLL;
    // Leaves a number in VPESO; may set VERRO, VCARACTER, CPESO and close the busy window.
    std::function<void(WeighingRun&)> replyRule;
};

// The serial transports, the vendor library road and the reply rules of the program.
WeighingRoads realRoads();

// One run over the dialog's selected-scale parameters, ending with the weight in OPESO.
// Does nothing while another run of the same dialog is under way.
void BUSCA_PESO(TestDialogState& dialog, const WeighingRoads& roads);

}  // namespace korvalin::weighing
