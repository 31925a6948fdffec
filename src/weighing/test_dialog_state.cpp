#include "weighing/test_dialog_state.h"

#include "platform/cp1252_literal.h"
#include "platform/services.h"
#include "shell/notice_titles.h"
#include "weighing/weight_picture.h"

namespace korvalin::weighing {

using namespace korvalin::literals;

void WeightField::SetText(double value) {
    WPESO = value;
    Refresh();
}

void WeightField::Refresh() {
    if (draw) draw(weightPicture(WPESO));
}

void WeighButton::Enable() {
    enabled_ = true;
    if (apply) apply(true);
}

void WeighButton::Disable() {
    enabled_ = false;
    if (apply) apply(false);
}

bool completenessCheck(TestDialogState& dialog) {
    const SelectedScale& s = dialog.scale;
    for (double required : {s.VNUMERO.value, s.VDIVISOR.value, s.VPORTA.value, s.VBAUD.value,
                            s.VWORDBIT.value, s.VMILESEG.value, s.VTOTALBIT.value}) {
        if (required == 0) {
            platform::boxes().stop("Parametros da Medrova Escolhida Imcompleto, Favor Vereficar"_w,
                                   shell::kSystemNotice);
            dialog.BTNPESO.Disable();
            return false;
        }
    }
    return true;
}

}  // namespace korvalin::weighing
