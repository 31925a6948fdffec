#pragma once
// The program-wide settings that start-up makes once, before any window exists and
// before the scale table is opened, and that later parts read: the date format (the
// program file's date stamp) and focus colouring (the edit fields). The other global
// switches of the start-up are fixed where their behaviour lives (see startup.h).

#include <string>

namespace korvalin::shell {

struct GlobalSettings {
    bool fourDigitYears = false;
    std::string dateFormat = "dd/mm/yy";
    bool focusColouring = false;         // the focused edit shows black on RGB 255, 255, 204
};

GlobalSettings& settings();

// The date format that the four-digit-year switch gives: "dd/mm/yyyy" or "dd/mm/yy".
void applyDateFormat();

// A date as text in the date format in force.
std::string dateText(int year, int month, int day);

}  // namespace korvalin::shell
