#include "platform/table/table.h"

namespace korvalin::platform::table {

namespace {
Driver g_driver = Driver::DbfCdx;
}

void setDefaultDriver(Driver d) { g_driver = d; }
Driver defaultDriver() { return g_driver; }

int WorkArea::requireField(std::string_view name) const {
    int i = fieldIndex(name);
    if (i < 0)
        throw TableError(Failure::Usage, "Campo inexistente: " + std::string(name) + " na tabela " + alias());
    return i;
}

}  // namespace korvalin::platform::table
