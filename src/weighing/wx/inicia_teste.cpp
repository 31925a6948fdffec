#include "weighing/wx/test_dialog.h"

namespace korvalin::weighing {

// Kept apart from the dialog so that window tests, which give the dialog fakes, do not
// link the serial ports, the table and the transports.
void INICIA_TESTE() { INICIA_TESTE({realCatalog(), realRoads()}); }

}  // namespace korvalin::weighing
