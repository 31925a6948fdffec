// The model selection's view of the machine: the serial ports present and the scale
// table in its work area MEDROVA, which the start-up opened and keeps open.
#include "platform/serial/com_ports.h"
#include "platform/table/table.h"
#include "registry/scale_table.h"
#include "weighing/model_selection.h"

namespace korvalin::weighing {

namespace {

namespace table = platform::table;

std::vector<std::string> everyMarca() {
    table::WorkArea& area = registry::scaleTable();
    std::vector<std::string> marcas;
    std::string VMARCA(40, ' ');
    for (area.goTop(); !area.eof(); area.skip()) {
        VMARCA = area.text("MARCA");
        marcas.push_back(VMARCA);
    }
    return marcas;
}

std::optional<SelectedScale> seek(std::string_view marca) {
    table::WorkArea& area = registry::scaleTable();
    if (!area.seek(marca)) return std::nullopt;
    SelectedScale s;
    s.VNUMERO = area.number("NUMERO");
    s.VDIVISOR = area.number("DIVISOR");
    s.VPORTA = area.number("PORTA");
    s.VBAUD = area.number("BAUD");
    s.VWORDBIT = area.number("WORDBIT");
    s.VSTOPBIT = area.number("STOPBIT");
    s.VMILESEG = area.number("MILESEG");
    s.VTOTALBIT = area.number("TOTALBIT");
    s.VENVIA1 = area.text("ENVIA1");
    s.VENVIA2 = area.text("ENVIA2");
    return s;
}

}  // namespace

ScaleCatalog realCatalog() {
    return {.GETNUMBEROFSERIALPORTS = [] { return platform::serial::GETNUMBEROFSERIALPORTS(); },
            .listMarcas = everyMarca,
            .seekMarca = seek};
}

}  // namespace korvalin::weighing
