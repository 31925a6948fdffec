// The model selection's view of the machine: the serial ports present and the scale
// table in its work area MEDROVA, which the start-up opened and keeps open.
#include "platform/cp1252_literal.h"
#include "platform/serial/com_ports.h"
#include "platform/table/table.h"
#include "shell/internal_failure.h"
#include "weighing/model_selection.h"

namespace korvalin::weighing {

using namespace korvalin::literals;

namespace {

namespace table = platform::table;

table::WorkArea& medrova() {
    table::WorkArea* area = table::select("MEDROVA");
    if (!area) throw shell::InternalError(std::string("A tabela MEDROVA não está aberta."_w));
    return *area;
}

std::vector<std::string> everyMarca() {
    table::WorkArea& area = medrova();
    std::vector<std::string> marcas;
    std::string VMARCA(40, ' ');
    for (area.goTop(); !area.eof(); area.skip()) {
        VMARCA = area.text("MARCA");
        marcas.push_back(VMARCA);
    }
    return marcas;
}

std::optional<SelectedScale> seek(std::string_view marca) {
    table::WorkArea& area = medrova();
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
