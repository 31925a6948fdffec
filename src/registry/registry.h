#pragma once
// The registry dialog's commands on the scale table (work area MEDROVA): adding and
// deleting a model, the grid's key handler, and storing what the grid's cell editor
// accepted. The window itself lives in registry/wx/registry_dialog.h.
//
// A table-engine failure in any of them is an unexpected internal failure (error.log,
// exit code 1): the table is exclusive to the program, so there is nothing to retry.

#include <string>
#include <string_view>

#include "platform/table/table.h"

namespace korvalin::registry {

// What BROWSE_AUX needs of the grid and of the dialog around it.
class RegistryBrowse {
public:
    virtual ~RegistryBrowse() = default;
    // Redraws every row from the work area and highlights its current record.
    virtual void refresh() = 0;
    // The kit's end-dialog call: ends the registry dialog.
    virtual void endDialog() = 0;
    // The about box, modal over the dialog.
    virtual void showAbout() = 0;
};

// A key as the grid reports it: a typed character (its Windows-1252 code) or a key press
// (its Windows virtual-key code: 112 is F1, 34 Page Down).
enum class KeyKind { Typed, Pressed };
struct BrowseKey {
    KeyKind kind;
    int code;
};

// The grid's key handler, called before the grid's own handling of the key: typed Esc
// ends the dialog, F1 opens the about box, a typed capital C adds a model and refreshes.
// Every other key is left alone. Always true: the grid's own handling follows.
bool BROWSE_AUX(RegistryBrowse& oBrw, BrowseKey nKey);

// Appends a model numbered after the record with the greatest MARCA (1 on an empty
// table), with the default name and settings, then goes to the first record.
void CAD_MDV();

// Deletes the current record and packs the table when its NUMERO is above 17; otherwise
// (or with no record) tells the user that it cannot be deleted. Goes to the first record.
void DEL_MDV();

// --- Cell values.

// What a cell shows and its editor starts with (Windows-1252): a number as stored
// without its leading blanks (0 for one never filled), a text without its trailing ones
// (writing it back pads it to the same bytes).
std::string cellText(const platform::table::FieldInfo& field, std::string_view stored);

// Whether a number editor may hold this entry: an optional sign, digits and, in a field
// with decimals, one point followed by at most that many digits, such that the value
// fits the field's width once written with its decimals. The empty entry (and a lone
// sign or point) is allowed and stores 0.
bool numberEntryFits(std::string_view entry, const platform::table::FieldInfo& field);

// Whether every character of a UTF-8 text exists in Windows-1252.
bool holdableText(std::string_view utf8);

// Stores what the cell editor accepted (UTF-8) into a field of the current record:
// lock, write, commit, unlock. A number field takes the entry's numeric value; a text
// is converted to Windows-1252 (a character it cannot hold becomes "?") and cut to the
// field's width. A refused lock shows the stop message "Can't lock the record!" and
// writes nothing; false then.
bool acceptCellEdit(platform::table::WorkArea& area, int field, std::string_view utf8Entry);

}  // namespace korvalin::registry
