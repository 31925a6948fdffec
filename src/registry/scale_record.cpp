#include "registry/scale_record.h"

#include "platform/cp1252_literal.h"

namespace korvalin::registry {

using namespace korvalin::literals;
namespace table = platform::table;

std::vector<table::FieldInfo> installedLayout() {
    std::vector<table::FieldInfo> fields;
    for (const ScaleField& f : kScaleFields)
        fields.push_back({std::string(f.name), f.kind == FieldKind::Number ? 'N' : 'C', f.installedWidth, 0});
    return fields;
}

std::optional<std::string> scaleRecordFault(const table::WorkArea& area) {
    for (const ScaleField& f : kScaleFields) {
        const std::string name(f.name);
        const int at = area.fieldIndex(f.name);
        if (at < 0) return std::string("A tabela MEDROVA não tem o campo "_w) + name;
        const table::FieldInfo& info = area.field(at);
        if (f.kind == FieldKind::Number && !info.isNumber())
            return "O campo " + name + std::string(" da tabela MEDROVA não é numérico"_w);
        if (f.kind == FieldKind::Text && info.type != 'C')
            return "O campo " + name + std::string(" da tabela MEDROVA não é de caracteres"_w);
    }
    return std::nullopt;
}

}  // namespace korvalin::registry
