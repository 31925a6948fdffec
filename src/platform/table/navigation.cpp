// The current record: movement in the controlling order (or record order), seeks, and
// the visible records. Records marked deleted are never landed on.
#include <algorithm>

#include "platform/cp1252_literal.h"
#include "platform/table/dbf_area.h"
#include "platform/table/engine_failure.h"

namespace korvalin::platform::table {

using namespace korvalin::literals;

// In record order this takes the first record that is not deleted, or count_ + 1 when there is
// none, which place turns into eof; under an order it takes the first entry whose record is not
// deleted.
void DbfArea::goTop() {
    bof_ = false;
    found_ = false;
    if (order_ < 0) {
        std::uint32_t r = 1;
        while (r <= count_ && isDeleted(r)) ++r;
        place(r);
    } else {
        auto& e = tags_[order_].entries;
        placeAt(firstVisible(e.begin()));
    }
    if (eof_) bof_ = true;
}

void DbfArea::goBottom() {
    bof_ = false;
    found_ = false;
    if (order_ < 0) {
        std::uint32_t r = count_;
        while (r >= 1 && isDeleted(r)) --r;
        // r reaches 0 when the table is empty or every record is deleted, and the area then goes
        // to eof.
        place(r == 0 ? count_ + 1 : r);
    } else {
        auto& e = tags_[order_].entries;
        auto it = lastVisibleBefore(e.end());
        placeAt(it ? *it : e.end());
    }
    if (eof_) bof_ = true;
}

void DbfArea::skip(long n) {
    found_ = false;
    bof_ = false;
    if (n == 0) return;
    if (order_ < 0) {
        // From eof the walk starts at count_ + 1, so one step back lands on the last visible
        // record: with 5 records and record 5 deleted, q goes 5 then 4, and r becomes 4.
        std::uint32_t r = eof_ ? count_ + 1 : rec_;
        if (n > 0) {
            for (long k = 0; k < n && r <= count_; ++k) {
                ++r;
                while (r <= count_ && isDeleted(r)) ++r;
            }
            place(r);
        } else {
            for (long k = 0; k < -n; ++k) {
                std::uint32_t q = r - 1;
                while (q >= 1 && isDeleted(q)) --q;
                if (q == 0) {
                    bof_ = true;
                    break;
                }
                r = q;
            }
            // Nothing visible lay before the start, and the start is eof or a deleted record, so
            // the area goes to the top instead, which is also eof when no record is visible; bof
            // stays set.
            if (bof_ && (r > count_ || isDeleted(r))) {
                goTop();
                bof_ = true;
                return;
            }
            place(r);
        }
        return;
    }
    auto& e = tags_[order_].entries;
    // The current entry is found again from posKey_ and rec_, the weights and record number that
    // place or placeAt saved; at eof the walk starts past the last entry.
    auto it = eof_ ? e.end() : e.lowerBoundWeighed(posKey_, rec_);
    if (n > 0) {
        // ++It(it) steps past the current entry on a copy before deleted entries are passed over;
        // reaching end leaves the area at eof.
        for (long k = 0; k < n && it != e.end(); ++k) it = firstVisible(++It(it));
        placeAt(it);
    } else {
        for (long k = 0; k < -n; ++k) {
            auto prev = lastVisibleBefore(it);
            if (!prev) {
                bof_ = true;
                break;
            }
            it = *prev;
        }
        if (bof_ && (it == e.end() || isDeleted(it->recno))) {
            goTop();
            bof_ = true;
            return;
        }
        placeAt(it);
    }
}

void DbfArea::goTo(std::uint32_t r) {
    found_ = false;
    bof_ = false;
    // A record number out of range or a deleted record puts the area at eof, with rec_ set to
    // count_ + 1.
    if (r >= 1 && r <= count_ && !isDeleted(r)) place(r);
    else place(count_ + 1);
}

std::vector<std::uint32_t> DbfArea::visibleRecords() const {
    std::vector<std::uint32_t> out;
    if (order_ < 0) {
        for (std::uint32_t r = 1; r <= count_; ++r)
            if (!isDeleted(r)) out.push_back(r);
    } else {
        for (const auto en : tags_[order_].entries)
            if (!isDeleted(en.recno)) out.push_back(en.recno);
    }
    return out;
}

std::size_t DbfArea::visibleCount() const {
    std::size_t n = 0;
    if (order_ < 0) {
        for (std::uint32_t r = 1; r <= count_; ++r) n += !isDeleted(r);
    } else {
        for (const auto en : tags_[order_].entries) n += !isDeleted(en.recno);
    }
    return n;
}

bool DbfArea::seek(std::string_view key) {
    if (order_ < 0) usage("pesquisa sem ordem controladora na tabela "_w, alias_);
    Tag& t = tags_[order_];
    std::string number;
    if (t.numeric) {
        number = numericKey(text::numericValue(key));
        key = number;
    } else if (key.size() > t.keyLength) {
        bool blanks = std::all_of(key.begin() + static_cast<long>(t.keyLength), key.end(), [](char c) { return c == ' '; });
        if (!blanks) {
            place(count_ + 1);
            found_ = false;
            return false;
        }
    }
    bof_ = false;
    // Weighed once, cut or padded to the key length, into a buffer of fixed size.
    KeyIndex::KeyBuffer buffer;
    const std::string_view wk = t.entries.weighInto(key, buffer);
    // Record number 0 comes before every real record number, so this is the first entry with the
    // key.
    auto it = t.entries.lowerBoundWeighed(wk, 0, {records_.data(), recLen_});
    while (it != t.entries.end() && it->key == wk && isDeleted(it->recno)) ++it;
    if (it != t.entries.end() && it->key == wk) {
        placeAt(it);
        found_ = true;
    } else {
        // A failed seek leaves the area at eof, not at the next key.
        place(count_ + 1);
        found_ = false;
    }
    return found_;
}

void DbfArea::place(std::uint32_t r) {
    if (r >= 1 && r <= count_) {
        rec_ = r;
        eof_ = false;
        // posKey_ is this record's key weighed now, so that a later skip finds this record's
        // entry.
        if (order_ >= 0) posKey_ = tags_[order_].entries.weigh(keyOf(tags_[order_], r));
    } else {
        rec_ = count_ + 1;
        eof_ = true;
    }
}

DbfArea::It DbfArea::firstVisible(It it) const {
    const auto& e = tags_[order_].entries;
    while (it != e.end() && isDeleted(it->recno)) ++it;
    return it;
}

std::optional<DbfArea::It> DbfArea::lastVisibleBefore(It it) const {
    const auto& e = tags_[order_].entries;
    while (it != e.begin()) {
        --it;
        if (!isDeleted(it->recno)) return it;
    }
    return std::nullopt;
}

void DbfArea::placeAt(It it) {
    if (it == tags_[order_].entries.end()) {
        place(count_ + 1);
    } else {
        rec_ = it->recno;
        eof_ = false;
        posKey_.assign(it->key);  // into the buffer it has: no allocation
    }
}

}  // namespace korvalin::platform::table
