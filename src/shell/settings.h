#pragma once
// The program-wide settings that start-up makes once, before any window exists and
// before the scale table is opened. Later parts (the table engine, the grid, the
// dialogs' edit fields and tooltips) read them from here.

#include <string>

namespace korvalin::shell {

enum class TableFormat { None, DbfCdx };

struct GlobalSettings {
    TableFormat tableFormat = TableFormat::None;
    bool portugueseMessages = false;     // the runtime's own texts (error.log) in Portuguese
    bool cp850TextRules = false;         // text order and case by the cp850 letter table
    bool fourDigitYears = false;
    std::string dateFormat = "dd/mm/yy";
    int epoch = 1900;                    // a two-digit year is read as epoch .. epoch + 99
    bool confirm = false;                // a full edit field keeps the focus
    bool deleted = false;                // records marked deleted are skipped
    bool autopen = false;                // opening a table opens its compound index
    bool balloonTooltips = false;        // every tooltip created afterwards is a balloon
    bool focusColouring = false;         // the focused edit shows black on RGB 255, 255, 204
};

GlobalSettings& settings();

// The date format that the four-digit-year switch gives: "dd/mm/yyyy" or "dd/mm/yy".
void applyDateFormat();

// A date as text in the date format in force.
std::string dateText(int year, int month, int day);

}  // namespace korvalin::shell
