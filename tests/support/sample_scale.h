#pragma once
// A selected scale with the field shapes of the installed table (registry/scale_record.h),
// for tests of the test dialog and the weighing. Request texts stay blank.

#include <string_view>

#include "registry/scale_record.h"
#include "weighing/weighing_state.h"

namespace korvalin::testing {

// A value shaped as the installed table's field of that name holds it.
inline text::Number installedNumber(std::string_view field, double value) {
    for (const registry::ScaleField& f : registry::kScaleFields)
        if (f.name == field) return {value, f.installedWidth, 0};
    return value;
}

inline weighing::SelectedScale sampleScale(double numero, double porta = 3, double divisor = 10) {
    weighing::SelectedScale s;
    s.VNUMERO = installedNumber("NUMERO", numero);
    s.VDIVISOR = installedNumber("DIVISOR", divisor);
    s.VPORTA = installedNumber("PORTA", porta);
    s.VBAUD = installedNumber("BAUD", 9600);
    s.VWORDBIT = installedNumber("WORDBIT", 8);
    s.VSTOPBIT = installedNumber("STOPBIT", 1);
    s.VMILESEG = installedNumber("MILESEG", 200);
    s.VTOTALBIT = installedNumber("TOTALBIT", 16);
    return s;
}

}  // namespace korvalin::testing
