// Pack: the table without its deleted records and every tag rebuilt, put in place of
// the old files so that a crash at any point leaves either the old table or the new
// one (in place, and not crash-safe, in a folder that refuses new files); and the
// finishing of a pack that a crash interrupted, at the next open.
#include "platform/table/dbf_area.h"
#include "platform/table/engine_failure.h"
#include "platform/table/file_names.h"
#include "platform/table/file_replace.h"
#include "platform/table/little_endian.h"

namespace korvalin::platform::table {

namespace fs = std::filesystem;

// Pack builds the new index as "<index>.new" first and the new table as "<table>.new"
// last, each beside the file its name leads to; then the index and the table are
// renamed into place. Whoever opens the table next (under its lock) finishes or undoes a
// pack that a crash interrupted:
//   "<table>.new" with "<index>.new": the renames had not begun; both new files go.
//   "<table>.new" alone: the index is in place already; the table follows it.
void DbfArea::finishInterruptedPack() {
    FileSystem& f = files();
    fs::path cdx = structuralIndexFor(path_);
    io([&] {
        fs::path tableNew = besideTarget(f, path_, ".new");
        fs::path cdxNew = besideTarget(f, cdx, ".new");
        f.remove(besideTarget(f, path_, ".tmp"));
        f.remove(besideTarget(f, cdx, ".tmp"));
        if (!f.exists(tableNew)) {
            f.remove(cdxNew);
            return;
        }
        if (f.exists(cdxNew)) {
            f.remove(cdxNew);
            f.remove(tableNew);
            return;
        }
        auto next = f.open(tableNew, OpenMode::ReadWrite);
        next->lockExclusive();
        f.replace(tableNew, f.resolve(path_));
        file_ = std::move(next);
    });
}

void DbfArea::pack() {
    FileSystem& f = files();
    std::vector<std::uint8_t> kept;
    std::uint32_t n = 0;
    for (std::uint32_t r = 1; r <= count_; ++r) {
        if (isDeleted(r)) continue;
        kept.insert(kept.end(), recordAt(r), recordAt(r) + recLen_);
        ++n;
    }
    std::vector<std::uint8_t> newHeader = header_;
    putLe(newHeader.data() + dbf::kRecordCount, n, 4);
    std::string d = todayStamp();
    newHeader[dbf::kUpdateYear] = static_cast<std::uint8_t>(d[0]);
    newHeader[dbf::kUpdateMonth] = static_cast<std::uint8_t>(d[1]);
    newHeader[dbf::kUpdateDay] = static_cast<std::uint8_t>(d[2]);

    // The rebuilt tags, over the kept records.
    std::vector<Tag> newTags;
    {
        std::vector<std::uint8_t> oldRecords = std::move(records_);
        std::uint32_t oldCount = count_;
        records_ = kept;
        count_ = n;
        for (const auto& t : tags_) {
            Tag nt = makeTag(t.name, t.expression);
            nt.entries.assign(allKeys(nt));
            newTags.push_back(std::move(nt));
        }
        records_ = std::move(oldRecords);
        count_ = oldCount;
    }

    std::vector<std::uint8_t> table = newHeader;
    table.insert(table.end(), kept.begin(), kept.end());
    table.push_back(dbf::kEndOfFile);
    std::vector<std::uint8_t> index = cdxOpen_ ? indexImage(newTags) : std::vector<std::uint8_t>{};
    fs::path tableTmp, tableNew, cdxTmp, cdxNew;
    std::unique_ptr<File> next;
    io([&] {
        tableTmp = besideTarget(f, path_, ".tmp");
        tableNew = besideTarget(f, path_, ".new");
        cdxTmp = besideTarget(f, cdxPath_, ".tmp");
        cdxNew = besideTarget(f, cdxPath_, ".new");
        try {
            if (cdxOpen_) {
                writeBeside(f, cdxPath_, cdxTmp, index).reset();
                f.replace(cdxTmp, cdxNew);
            }
            // The new table is locked before it takes the old one's name, so the
            // exclusive hold never lapses.
            next = writeBeside(f, path_, tableTmp, table, true);
            f.replace(tableTmp, tableNew);
        } catch (const IoError& e) {
            if (e.kind != IoFailure::AccessDenied) throw;
            next.reset();
            for (const auto& p : {cdxTmp, cdxNew, tableTmp}) discard(f, p);
        }
    });
    if (next) {
        // From here on the pack is decided: whoever opens the table completes it.
        io([&] {
            if (cdxOpen_) f.replace(cdxNew, f.resolve(cdxPath_));
            f.replace(tableNew, f.resolve(path_));
        });
    } else {
        // A folder that refuses new files: the table's own bytes, not crash-safe. The
        // index follows it, so one that a crash leaves behind disagrees with the records
        // and is rebuilt from them at the next open.
        io([&] {
            overwrite(*file_, table);
            if (cdxOpen_) replaceContent(f, cdxPath_, index);
        });
        next = std::move(file_);
    }
    file_ = std::move(next);
    header_ = std::move(newHeader);
    changed_ = false;
    records_ = std::move(kept);
    count_ = n;
    for (std::size_t i = 0; i < tags_.size(); ++i) tags_[i].entries = std::move(newTags[i].entries);
    cdxDirty_ = false;
    locks_.clear();
    goTop();
}

}  // namespace korvalin::platform::table
