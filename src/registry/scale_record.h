#pragma once
// The scale record: the eleven fields of the table MEDROVA that the system relies on, by
// name and kind. Their widths, decimals and order are the table's own; the installed
// table's layout is given beside them for the tool that writes it and for the tests.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/table/table.h"

namespace korvalin::registry {

enum class FieldKind { Number, Text };

struct ScaleField {
    std::string_view name;
    FieldKind kind;
    int installedWidth;  // in the table that comes with the program (no decimals)
};

inline constexpr std::array<ScaleField, 11> kScaleFields = {{
    {"NUMERO", FieldKind::Number, 3},
    {"MARCA", FieldKind::Text, 40},
    {"DIVISOR", FieldKind::Number, 5},
    {"PORTA", FieldKind::Number, 2},
    {"BAUD", FieldKind::Number, 6},
    {"WORDBIT", FieldKind::Number, 1},
    {"STOPBIT", FieldKind::Number, 1},
    {"MILESEG", FieldKind::Number, 5},
    {"TOTALBIT", FieldKind::Number, 3},
    {"ENVIA1", FieldKind::Text, 20},
    {"ENVIA2", FieldKind::Text, 20},
}};

// The installed table's fields, in its order: the eleven above, numbers as 'N' with no
// decimals, texts as 'C'.
std::vector<platform::table::FieldInfo> installedLayout();

// Nothing when the open table holds each of the eleven fields with its kind (a number
// is a numeric or float field, a text a character field; further fields do not count);
// otherwise the description (Windows-1252) of the first one missing or of another kind.
std::optional<std::string> scaleRecordFault(const platform::table::WorkArea& area);

}  // namespace korvalin::registry
