#pragma once
// A selected scale with the field shapes of the shipped table (NUMERO 3 wide, DIVISOR 6,
// PORTA 2, ...), for tests of the test dialog and the weighing. Request texts stay blank.

#include "weighing/weighing_state.h"

namespace korvalin::testing {

inline weighing::SelectedScale sampleScale(double numero, double porta = 3, double divisor = 10) {
    weighing::SelectedScale s;
    s.VNUMERO = {numero, 3, 0};
    s.VDIVISOR = {divisor, 6, 0};
    s.VPORTA = {porta, 2, 0};
    s.VBAUD = {9600, 6, 0};
    s.VWORDBIT = {8, 1, 0};
    s.VSTOPBIT = {1, 1, 0};
    s.VMILESEG = {200, 5, 0};
    s.VTOTALBIT = {16, 3, 0};
    return s;
}

}  // namespace korvalin::testing
