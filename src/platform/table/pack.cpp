// Pack: the table without its deleted records and every tag rebuilt, put in place of
// the old files so that a crash at any point leaves either the old table or the new
// one; and the finishing of a pack that a crash interrupted, at the next open.
#include "platform/table/dbf_area.h"
#include "platform/table/engine_failure.h"
#include "platform/table/file_names.h"
#include "platform/table/little_endian.h"

namespace korvalin::platform::table {

namespace fs = std::filesystem;

// Pack builds the new index as "<index>.new" first and the new table as "<table>.new"
// last; then the index and the table are renamed into place. Whoever opens the table
// next (under its lock) finishes or undoes a pack that a crash interrupted:
//   "<table>.new" with "<index>.new": the renames had not begun; both new files go.
//   "<table>.new" alone: the index is in place already; the table follows it.
void DbfArea::finishInterruptedPack() {
    FileSystem& f = files();
    fs::path tableNew = withSuffix(path_, ".new");
    fs::path cdxNew = withSuffix(structuralIndexFor(path_), ".new");
    io([&] {
        f.remove(withSuffix(path_, ".tmp"));
        f.remove(withSuffix(structuralIndexFor(path_), ".tmp"));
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
        f.replace(tableNew, path_);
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

    fs::path tableTmp = withSuffix(path_, ".tmp");
    fs::path tableNew = withSuffix(path_, ".new");
    fs::path cdxTmp = withSuffix(cdxPath_, ".tmp");
    fs::path cdxNew = withSuffix(cdxPath_, ".new");
    std::unique_ptr<File> next;
    io([&] {
        if (cdxOpen_) {
            std::vector<std::uint8_t> bytes = indexImage(newTags);
            auto c = f.open(cdxTmp, OpenMode::Replace);
            c->writeAt(0, bytes.data(), bytes.size());
            c->sync();
            c.reset();
            f.replace(cdxTmp, cdxNew);
        }
        next = f.open(tableTmp, OpenMode::Replace);
        // The new table is locked before it takes the old one's name, so the exclusive
        // hold never lapses.
        next->lockExclusive();
        std::vector<std::uint8_t> out = newHeader;
        out.insert(out.end(), kept.begin(), kept.end());
        out.push_back(dbf::kEndOfFile);
        next->writeAt(0, out.data(), out.size());
        next->sync();
        f.replace(tableTmp, tableNew);
    });
    // From here on the pack is decided: whoever opens the table completes it.
    io([&] {
        if (cdxOpen_) f.replace(cdxNew, cdxPath_);
        f.replace(tableNew, path_);
    });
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
