/*
 * Finds names as a case-blind folder would, and builds a table's structural index name, which
 * resolveName() then matches in any letter case.
 */
#include "platform/table/file_names.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/table/ascii_names.h"
#include "platform/table/file_io.h"

namespace korvalin::platform::table {

namespace fs = std::filesystem;

fs::path resolveName(const fs::path& p) {
    FileSystem& f = files();
    if (f.exists(p)) return p;
    std::string want = p.filename().string();
    std::vector<std::string> names = f.list(p.parent_path());
    // Sorted so that several case matches resolve in byte order.
    std::sort(names.begin(), names.end());
    for (const auto& n : names)
        if (equalsNoCase(n, want) && f.exists(p.parent_path() / n)) return p.parent_path() / n;
    return p;
}

fs::path withSuffix(const fs::path& p, const char* suffix) {
    fs::path r = p;
    r += suffix;
    return r;
}

fs::path structuralIndexFor(const fs::path& table) {
    std::string ext = table.extension().string();
    // Upper only when no letter after the dot is lowercase: "T.DBF" gives "T.CDX", while "T.dbf"
    // and "T" give ".cdx".
    bool upperExt = !ext.empty() && std::all_of(ext.begin() + 1, ext.end(), [](char c) { return !(c >= 'a' && c <= 'z'); });
    fs::path r = table;
    r.replace_extension(upperExt ? ".CDX" : ".cdx");
    return resolveName(r);
}

}  // namespace korvalin::platform::table
