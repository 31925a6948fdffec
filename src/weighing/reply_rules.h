#pragma once
// The reply rules: each model number cuts the weight out of its scale's reply in its own
// way.

#include "weighing/weighing_state.h"

namespace korvalin::weighing {

// Runs the rule that run.scale.VNUMERO selects (exact numeric equality; every number
// without a rule of its own takes the default rule) on the reply text run.CPESO.
//
// Afterwards VPESO always holds a number: the weight (any sign), 0 for a reply that
// gives none, or the value it held before for the models that keep it. A reply that
// reports a state ending the weighing shows an information box titled
// "Aviso do sistema" (for some models after closing run.ODLGHABLA), then leaves VPESO 0
// and VERRO "S". The rule may also write VCARACTER, and models 3 and 18 change CPESO.
// Never throws on any reply bytes.
void applyReplyRule(WeighingRun& run);

}  // namespace korvalin::weighing
