#include "registry/registry.h"

#include <algorithm>
#include <cctype>

#include "platform/cp1252_literal.h"
#include "platform/services.h"
#include "platform/text.h"
#include "registry/scale_table.h"
#include "shell/internal_failure.h"
#include "shell/notice_titles.h"

namespace korvalin::registry {

using namespace korvalin::literals;
namespace table = platform::table;

namespace {

constexpr auto kCannotDelete = "O SISTEMA NÃO ACEITA EXCLUIR ESSA MEDROVA"_w;
constexpr std::string_view kNewName = "DIGITE AQUI O NOME DA MEDROVA";
constexpr std::string_view kCannotLock = "Can't lock the record!";

// The models numbered up to this one come with the program and stay.
constexpr double kLastFixedModel = 17;

}  // namespace

bool BROWSE_AUX(RegistryBrowse& oBrw, BrowseKey nKey) {
    if (nKey.kind == KeyKind::Typed && nKey.code == 27) {
        oBrw.endDialog();
    } else if (nKey.kind == KeyKind::Pressed && nKey.code == 112) {
        oBrw.showAbout();
    } else if (nKey.kind == KeyKind::Typed && nKey.code == 67) {
        CAD_MDV();
        oBrw.refresh();
    }
    return true;
}

void CAD_MDV() {
    try {
        table::WorkArea& area = scaleTable();
        // The last record in MARCA order: the greatest name, the highest record number
        // among equal names; past the end (NUMERO 0) on an empty table.
        area.goBottom();
        double VNUM = area.number("NUMERO").value + 1;
        area.appendBlank();
        area.write("NUMERO", VNUM);
        area.write("MARCA", kNewName);
        area.write("PORTA", 1);
        area.write("MILESEG", 100);
        area.write("DIVISOR", 1);
        area.commit();
        area.unlock();
        area.goTop();
    } catch (const table::TableError& e) {
        shell::internalFailure(e.what());
    }
}

void DEL_MDV() {
    try {
        table::WorkArea& area = scaleTable();
        double VMDV = area.eof() ? 0 : area.number("NUMERO").value;
        if (VMDV > kLastFixedModel) {
            area.markDeleted();
            area.commit();
            area.unlock();
            area.pack();
        } else {
            platform::boxes().information(kCannotDelete, shell::kSystemNotice);
        }
        area.goTop();
    } catch (const table::TableError& e) {
        shell::internalFailure(e.what());
    }
}

std::string cellText(const table::FieldInfo& field, std::string_view stored) {
    if (!field.isNumber()) return text::trimmedRight(stored);
    std::string digits = text::trimmed(stored);
    if (!digits.empty()) return digits;
    // Never filled: the field reads 0.
    return field.decimals > 0 ? "0." + std::string(static_cast<std::size_t>(field.decimals), '0') : "0";
}

bool numberEntryFits(std::string_view entry, const table::FieldInfo& field) {
    std::size_t i = 0;
    bool negative = false;
    if (i < entry.size() && (entry[i] == '-' || entry[i] == '+')) negative = entry[i++] == '-';
    std::size_t fraction = 0;
    bool point = false;
    std::size_t significant = 0;  // whole digits after the leading zeros
    for (; i < entry.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(entry[i]);
        if (std::isdigit(c)) {
            if (point) {
                ++fraction;
            } else if (c != '0' || significant > 0) {
                ++significant;
            }
        } else if (c == '.' && !point && field.decimals > 0) {
            point = true;
        } else {
            return false;
        }
    }
    if (entry.size() > static_cast<std::size_t>(field.width)) return false;
    if (fraction > static_cast<std::size_t>(field.decimals)) return false;
    // As written: the whole digits (at least one), the point and every decimal, the sign.
    std::size_t written = std::max<std::size_t>(significant, 1) + (negative ? 1 : 0);
    if (field.decimals > 0) written += 1 + static_cast<std::size_t>(field.decimals);
    return written <= static_cast<std::size_t>(field.width);
}

bool holdableText(std::string_view utf8) {
    bool lossless = true;
    text::utf8ToCp1252(utf8, &lossless);
    return lossless;
}

bool acceptCellEdit(table::WorkArea& area, int field, std::string_view utf8Entry) {
    try {
        const table::FieldInfo& info = area.field(field);
        if (!area.lockRecord()) {
            platform::boxes().stop(kCannotLock, shell::kSystemNotice);
            return false;
        }
        if (info.isNumber()) {
            area.write(field, text::numericValue(utf8Entry));
        } else {
            std::string value = text::utf8ToCp1252(utf8Entry);
            area.write(field, std::string_view(value).substr(0, std::min<std::size_t>(value.size(), info.width)));
        }
        area.commit();
        area.unlock();
        return true;
    } catch (const table::TableError& e) {
        shell::internalFailure(e.what());
    }
}

}  // namespace korvalin::registry
