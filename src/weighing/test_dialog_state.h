#pragma once
// The record that one opening of the test dialog owns and hands to everything it runs:
// the selected-scale parameters, the model list, and the two controls that the model
// selection and the weighing drive.

#include <functional>
#include <string>
#include <vector>

#include "weighing/weighing_state.h"

namespace korvalin::weighing {

// OPESO: the weight field. The dialog sets `draw` to put the picture text on screen.
class WeightField {
public:
    std::function<void(const std::string& picture)> draw;
    double WPESO = 0;

    // Stores the number as the field's value and shows it through the picture.
    void SetText(double value);
    // Shows the stored value again.
    void Refresh();
};

// BTNPESO: the weigh button. The dialog sets `apply` to enable or disable the control.
class WeighButton {
public:
    std::function<void(bool enabled)> apply;

    void Enable();
    void Disable();
    bool enabled() const { return enabled_; }

private:
    bool enabled_ = false;
};

struct TestDialogState {
    SelectedScale scale;                      // VNUMERO .. VENVIA2
    std::string WMEDROVA = std::string(40, ' ');
    std::vector<std::string> AITENS;          // every MARCA, as stored, in index order
    WeightField OPESO;
    WeighButton BTNPESO;

    // A weighing run is under way. Its message boxes and the opening of its busy window
    // let window messages run, so a queued click, pick or close can arrive in the middle
    // of it: those must neither start a second run nor change the parameters it reads.
    bool weighing = false;
};

// None of VNUMERO, VDIVISOR, VPORTA, VBAUD, VWORDBIT, VMILESEG, VTOTALBIT is 0. When one
// is, shows the incompleteness message, disables the weigh button and answers false.
bool completenessCheck(TestDialogState& dialog);

}  // namespace korvalin::weighing
