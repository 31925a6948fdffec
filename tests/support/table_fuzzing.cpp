#include "support/table_fuzzing.h"

#include <cstdlib>
#include <string>

#include "platform/table/table.h"
#include "support/memory_file_system.h"

namespace korvalin::testing {

namespace table = platform::table;

std::pair<FuzzBytes, FuzzBytes> fuzzSeed(int records) {
    MemoryFileSystem mem;
    table::createTable("F.DBF", {{"NUMERO", 'N', 4, 0}, {"MARCA", 'C', 12, 0}, {"VALOR", 'N', 7, 2}});
    table::WorkArea& t = table::use("F");
    for (int i = 0; i < records; ++i) {
        t.appendBlank();
        t.write("NUMERO", i % 37);
        t.write("MARCA", "M" + std::to_string((i * 7919) % 1000));
        t.write("VALOR", i * 0.25);
        if (i % 9 == 4) t.markDeleted();
    }
    t.createTag("NUM", "NUMERO");
    t.createTag("1", "MARCA");
    table::closeAll();
    return {mem.get("F.DBF"), mem.get("F.CDX")};
}

namespace {

void walk(table::WorkArea& t) {
    std::uint64_t limit = std::uint64_t{t.recordCount()} + 2;
    std::uint64_t n = 0;
    for (t.goTop(); !t.eof(); t.skip()) {
        if (++n > limit) std::abort();  // a walk that does not end is a fault of ours
        for (int f = 0; f < t.fieldCount(); ++f) {
            if (t.field(f).isNumber()) (void)t.number(f);
            else (void)t.text(f);
        }
    }
    n = 0;
    for (t.goBottom(); !t.eof() && !t.bof(); t.skip(-1))
        if (++n > limit) std::abort();
    (void)t.visibleRecords();
    (void)t.visibleCount();
}

}  // namespace

void exerciseTable(const FuzzBytes& dbf, const FuzzBytes& cdx) {
    MemoryFileSystem mem;
    mem.put("F.DBF", dbf);
    if (!cdx.empty()) mem.put("F.CDX", cdx);
    try {
        table::WorkArea& t = table::use("F");
        walk(t);
        if (t.hasIndexFile()) {
            t.openIndex("F.CDX");
            walk(t);
            for (const auto& tag : t.tags()) {
                t.setOrder(tag.name);
                walk(t);
                t.seek("M17");
                t.seek("5");
            }
        }
        int c = t.fieldIndex("MARCA");
        t.goTop();
        if (!t.eof() && c >= 0 && t.field(c).type == 'C') {
            t.write(c, "ZZZ");
            t.markDeleted();
        }
        t.appendBlank();
        t.commit();
        t.pack();
        walk(t);
    } catch (const table::TableError&) {
    }
    table::closeAll();
}

}  // namespace korvalin::testing
