// Pack: the table without its deleted records and every tag rebuilt, put in place of
// the old files so that a crash at any point leaves either the old table or the new
// one; and the finishing of a pack that a crash interrupted, at the next open.
#include "platform/table/dbf_area.h"
#include "platform/table/engine_failure.h"
#include "platform/table/file_names.h"
#include "platform/table/file_replace.h"
#include "platform/table/little_endian.h"
#include "platform/table/pack_journal.h"

namespace korvalin::platform::table {

namespace fs = std::filesystem;

namespace {

// The files of one pack, each beside the file its name leads to.
struct PackFiles {
    fs::path tableNew, indexNew, journal;
    PackFiles(FileSystem& f, const fs::path& table, const fs::path& index)
        : tableNew(besideTarget(f, table, ".new")), indexNew(besideTarget(f, index, ".new")),
          journal(besideTarget(f, table, ".journal")) {}
};

bool refused(const IoError& e) { return e.kind == IoFailure::AccessDenied; }

// A file that cannot be read is not one that the pack made either.
bool fileHolds(FileSystem& f, const fs::path& p, const FileDigest& d) {
    try {
        return f.exists(p) && holds(*f.open(p, OpenMode::ReadWrite), d);
    } catch (const IoError&) {
        return false;
    }
}

std::optional<PackJournal> readJournal(FileSystem& f, const fs::path& p) {
    try {
        auto file = f.open(p, OpenMode::ReadWrite);
        std::string text(static_cast<std::size_t>(std::min<std::uint64_t>(file->size(), 4096)), '\0');
        text.resize(file->readAt(0, text.data(), text.size()));
        return parseJournal(text);
    } catch (const IoError&) {
        return std::nullopt;
    }
}

}  // namespace

// Pack writes the new table as "<table>.new" (locked) and the new index as
// "<index>.new", both synced, then the journal "<table>.journal" that names their sizes
// and checksums (pack_journal.h); then the table takes its place, then the index, and
// the journal goes. Whoever opens the table next (under its lock) reads the journal:
//   none, or one that is torn: the pack never began to take effect; a ".new" file
//     stays as it is, whoever made it;
//   "<table>.new" as the journal names it: the renames had not reached the table; the
//     table and then the index take their places;
//   no "<table>.new", and the table as the journal names it: the table is in place; the
//     index follows it when its ".new" is as the journal names it;
//   anything else: the journal is about other files, which stay as they are.
// Then the journal goes. An index that stays behind disagrees with the table and is
// rebuilt from the records.
void DbfArea::finishInterruptedPack() {
    FileSystem& f = files();
    io([&] {
        fs::path index = structuralIndexFor(path_);
        // The index's scratch file that a crash left goes; one that another user's
        // process left in a shared folder may stay.
        discard(f, besideTarget(f, index, ".tmp"));
        PackFiles pf(f, path_, index);
        if (!f.exists(pf.journal)) return;
        std::optional<PackJournal> j = readJournal(f, pf.journal);
        bool tableNew = j && fileHolds(f, pf.tableNew, j->table);
        bool indexNew = j && j->index && fileHolds(f, pf.indexNew, *j->index);
        if (tableNew) {
            auto next = f.open(pf.tableNew, OpenMode::ReadWrite);
            next->lockExclusive();
            try {
                f.replace(pf.tableNew, f.resolve(path_));
                file_ = std::move(next);
            } catch (const IoError& e) {
                // The folder will not let the pack through: it stays undone.
                if (!refused(e)) throw;
                discard(f, pf.tableNew);
                if (indexNew) discard(f, pf.indexNew);
                indexNew = false;
            }
        } else if (!(j && !f.exists(pf.tableNew) && holds(*file_, j->table))) {
            indexNew = false;
        }
        if (indexNew) {
            try {
                f.replace(pf.indexNew, f.resolve(index));
            } catch (const IoError& e) {
                if (!refused(e)) throw;
                discard(f, pf.indexNew);
            }
        }
        discard(f, pf.journal);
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
    PackJournal journal{digestOf(table), cdxOpen_ ? std::optional(digestOf(index)) : std::nullopt};
    std::string journalBytes = journalText(journal);

    // Until the table has taken its place nobody sees a change. A folder that refuses a
    // step (no new file in a folder its user may not write; no rename over a file that
    // another user owns in a shared folder) leaves the table as it is: the deleted
    // records stay in it, marked, hidden from every view, until a pack gets through.
    std::unique_ptr<PackFiles> pf;
    std::unique_ptr<File> next;
    bool packed = io([&] {
        pf = std::make_unique<PackFiles>(f, path_, cdxPath_);
        // The files this pack has begun to make, and only those, go when it gives up.
        std::vector<fs::path> made;
        auto stage = [&](const fs::path& model, const fs::path& p, std::span<const std::uint8_t> bytes, bool lock) {
            made.push_back(p);
            return writeBeside(f, model, p, bytes, lock);
        };
        try {
            next = stage(path_, pf->tableNew, table, true);
            if (cdxOpen_) stage(cdxPath_, pf->indexNew, index, false).reset();
            stage(fs::path(), pf->journal, {reinterpret_cast<const std::uint8_t*>(journalBytes.data()), journalBytes.size()}, false)
                .reset();
            f.replace(pf->tableNew, f.resolve(path_));
            return true;
        } catch (const IoError& e) {
            next.reset();
            for (auto p = made.rbegin(); p != made.rend(); ++p) discard(f, *p);
            if (!refused(e)) throw;
            return false;
        }
    });
    if (!packed) {
        locks_.clear();
        goTop();
        return;
    }
    // The table is the packed one; from here on whoever opens it completes the pack.
    file_ = std::move(next);
    header_ = std::move(newHeader);
    changed_ = false;
    records_ = std::move(kept);
    count_ = inFile_ = n;
    for (std::size_t i = 0; i < tags_.size(); ++i) tags_[i].entries = std::move(newTags[i].entries);
    cdxDirty_ = false;
    if (cdxOpen_) {
        io([&] {
            try {
                f.replace(pf->indexNew, f.resolve(cdxPath_));
            } catch (const IoError& e) {
                // The old index keeps its place: it is written anew from the records.
                if (!refused(e)) throw;
                discard(f, pf->indexNew);
                cdxDirty_ = true;
            }
        });
        if (cdxDirty_) writeIndex();
    }
    // A journal that stays is harmless: the next open finds the pack complete.
    discard(f, pf->journal);
    locks_.clear();
    goTop();
}

}  // namespace korvalin::platform::table
