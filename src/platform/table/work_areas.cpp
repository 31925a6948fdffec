// The open work areas, the current one, and the engine's free functions.
#include <memory>

#include "platform/cp1252_literal.h"
#include "platform/table/ascii_names.h"
#include "platform/table/dbf_area.h"
#include "platform/table/engine_failure.h"
#include "platform/table/file_names.h"

namespace korvalin::platform::table {

using namespace korvalin::literals;

namespace fs = std::filesystem;

namespace {

Driver g_driver = Driver::DbfCdx;
FileSystem* g_fs = nullptr;
std::vector<std::unique_ptr<DbfArea>> g_areas;
DbfArea* g_current = nullptr;

}  // namespace

FileSystem& files() { return g_fs ? *g_fs : osFileSystem(); }

void setFileSystem(FileSystem* fs) { g_fs = fs; }

void setDefaultDriver(Driver d) { g_driver = d; }
Driver defaultDriver() { return g_driver; }

int WorkArea::requireField(std::string_view name) const {
    int i = fieldIndex(name);
    if (i < 0) usage("campo inexistente: "_w, name, " na tabela "_w, alias());
    return i;
}

WorkArea& use(const fs::path& table, std::string_view alias, UseOptions options) {
    fs::path p = table;
    if (!p.has_extension()) p += ".dbf";
    p = io([&] { return resolveName(p); });
    std::string a = alias.empty() ? upperName(p.stem().string()) : upperName(alias);
    for (auto& open : g_areas)
        if (equalsNoCase(open->alias(), a)) usage("apelido já em uso: "_w, a);
    if (!io([&] { return files().exists(p); })) fail(Failure::Missing, nameOf(p));
    auto area = std::make_unique<DbfArea>(p, a);
    area->open(options);
    g_areas.push_back(std::move(area));
    g_current = g_areas.back().get();
    return *g_current;
}

WorkArea* select(std::string_view alias) {
    for (auto& a : g_areas)
        if (equalsNoCase(a->alias(), alias)) {
            g_current = a.get();
            return a.get();
        }
    return nullptr;
}

WorkArea* current() { return g_current; }

void closeAll() {
    for (auto& a : g_areas) a->close();
    g_areas.clear();
    g_current = nullptr;
}

bool fileExists(const fs::path& p) {
    try {
        return files().exists(resolveName(p));
    } catch (const IoError&) {
        return false;
    }
}

}  // namespace korvalin::platform::table
