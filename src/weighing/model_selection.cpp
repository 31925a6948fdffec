#include "weighing/model_selection.h"

#include <algorithm>

#include "platform/cp1252_literal.h"
#include "platform/services.h"
#include "platform/text.h"
#include "shell/notice_titles.h"

namespace korvalin::weighing {

using namespace korvalin::literals;

void BUSCA_MEDROVA(TestDialogState& dialog, std::string_view cMarca, const ScaleCatalog& catalog) {
    if (dialog.weighing) return;

    std::vector<std::string> VARRAY_TEMP = catalog.GETNUMBEROFSERIALPORTS();
    std::vector<double> AITENS1;
    if (VARRAY_TEMP.empty()) {
        platform::boxes().information(
            "Não foi possivel localizar portas serial disponivel nesse Computador, Favor Revisar"_w,
            shell::kSystemNotice);
    } else {
        // "COM3" gives 3, "COM10" 10; a third digit is not read.
        for (const std::string& name : VARRAY_TEMP)
            AITENS1.push_back(text::numericValue(text::trimmed(text::cut(name, 4, 2))));
    }

    if (std::optional<SelectedScale> found = catalog.seekMarca(cMarca)) {
        dialog.scale = *found;
        const double port = dialog.scale.VPORTA;
        if (std::find(AITENS1.begin(), AITENS1.end(), port) == AITENS1.end()) {
            platform::boxes().stop("A Porta Selecionada para Comunicação é Invalida, Favor Revisar"_w,
                                   shell::kSystemNoticeSmallS);
            return;
        }
        dialog.BTNPESO.Enable();
    }

    completenessCheck(dialog);
}

}  // namespace korvalin::weighing
