#pragma once
// BUSCA_MEDROVA: the model selection that a pick in the test dialog's model list runs.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "weighing/test_dialog_state.h"

namespace korvalin::weighing {

// What the test dialog needs from the machine and from the scale table.
struct ScaleCatalog {
    // Device names of the serial ports present ("COM3"), in the system's order.
    std::function<std::vector<std::string>()> GETNUMBEROFSERIALPORTS;
    // MARCA of every record in the controlling order, exactly as stored.
    std::function<std::vector<std::string>()> listMarcas;
    // The ten parameters of the first record whose MARCA is the key, if one is.
    std::function<std::optional<SelectedScale>(std::string_view marca)> seekMarca;
};

// The serial ports of this machine and the open scale table (work area MEDROVA).
ScaleCatalog realCatalog();

// Copies the picked model's record into the selected-scale parameters and enables or
// disables the weigh button. Ignored while a weighing run of the dialog is under way.
void BUSCA_MEDROVA(TestDialogState& dialog, std::string_view cMarca, const ScaleCatalog& catalog);

}  // namespace korvalin::weighing
