#include "platform/table/key_index.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <tuple>

#include "platform/text.h"

namespace korvalin::platform::table {

namespace {
constexpr std::size_t kBlockTarget = 256;    // entries per block after a build or a split
constexpr std::size_t kBlockLimit = 512;     // a block that grows past this is split

struct Weights {
    std::array<unsigned char, 256> of{};
    std::array<unsigned char, 256> back{};
};

// Bytes without a rank (00-40) come first, by value; then the ranked bytes, by rank.
// The ranks of 41-FF are all different, so the mapping is one-to-one.
const Weights& weights() {
    static const Weights w = [] {
        Weights t;
        std::vector<int> ranked;
        for (int b = 0; b < 256; ++b) {
            if (text::rank(static_cast<unsigned char>(b))) ranked.push_back(b);
            else t.of[b] = static_cast<unsigned char>(b);
        }
        std::sort(ranked.begin(), ranked.end(), [](int a, int b) {
            return *text::rank(static_cast<unsigned char>(a)) < *text::rank(static_cast<unsigned char>(b));
        });
        int next = 256 - static_cast<int>(ranked.size());
        for (int b : ranked) t.of[b] = static_cast<unsigned char>(next++);
        for (int b = 0; b < 256; ++b) t.back[t.of[b]] = static_cast<unsigned char>(b);
        return t;
    }();
    return w;
}

std::uint64_t prefix(const char* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i) v = (v << 8) | (i < n ? static_cast<unsigned char>(p[i]) : 0u);
    return v;
}

}  // namespace

bool KeyIndex::less(std::string_view ka, std::uint32_t ra, std::string_view kb, std::uint32_t rb) {
    int c = std::memcmp(ka.data(), kb.data(), std::min(ka.size(), kb.size()));
    if (c != 0) return c < 0;
    return ra < rb;
}

std::string KeyIndex::weigh(std::string_view raw) const {
    std::string w(raw.substr(0, keyLength_));
    w.resize(keyLength_, numeric_ ? '\0' : ' ');
    if (!numeric_)
        for (char& c : w) c = static_cast<char>(weights().of[static_cast<unsigned char>(c)]);
    return w;
}

void KeyIndex::appendRaw(std::string_view w, std::string& out) const {
    std::size_t at = out.size();
    out.append(w);
    if (!numeric_)
        for (std::size_t i = at; i < out.size(); ++i) out[i] = static_cast<char>(weights().back[static_cast<unsigned char>(out[i])]);
}

std::string KeyIndex::raw(std::string_view w) const {
    std::string r(w);
    if (!numeric_)
        for (char& c : r) c = static_cast<char>(weights().back[static_cast<unsigned char>(c)]);
    return r;
}

KeyIndex::const_iterator& KeyIndex::const_iterator::operator++() {
    if (++i_ >= owner_->blocks_[block_].count()) {
        ++block_;
        i_ = 0;
    }
    return *this;
}

KeyIndex::const_iterator& KeyIndex::const_iterator::operator--() {
    if (i_ > 0) {
        --i_;
    } else {
        --block_;
        i_ = owner_->blocks_[block_].count() - 1;
    }
    return *this;
}

void KeyIndex::assign(const KeyList& list) {
    const std::size_t n = list.recnos.size();
    std::string w = list.keys;
    w.resize(n * keyLength_, numeric_ ? '\0' : ' ');
    if (!numeric_)
        for (char& c : w) c = static_cast<char>(weights().of[static_cast<unsigned char>(c)]);
    // Sorted by the first sixteen weight bytes held beside the index, so that most
    // comparisons never leave the array: keys whose remaining bytes are all blank are
    // told apart by those sixteen bytes alone; other ties look at the whole key.
    const char blank = numeric_ ? '\0' : static_cast<char>(weights().of[static_cast<unsigned char>(' ')]);
    struct Item {
        std::uint64_t head, head2;
        std::uint32_t recno;
        std::uint32_t index;
        bool restBlank;
    };
    std::vector<Item> items(n);
    for (std::size_t i = 0; i < n; ++i) {
        const char* k = w.data() + i * keyLength_;
        bool restBlank = true;
        for (std::size_t j = 16; j < keyLength_ && restBlank; ++j) restBlank = k[j] == blank;
        items[i] = {prefix(k, keyLength_), keyLength_ > 8 ? prefix(k + 8, keyLength_ - 8) : 0, list.recnos[i],
                    static_cast<std::uint32_t>(i), restBlank};
    }
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        if (a.head != b.head) return a.head < b.head;
        if (a.head2 != b.head2) return a.head2 < b.head2;
        if (a.restBlank && b.restBlank) return a.recno < b.recno;
        return less(std::string_view(w).substr(a.index * keyLength_, keyLength_), a.recno,
                    std::string_view(w).substr(b.index * keyLength_, keyLength_), b.recno);
    });
    blocks_.clear();
    size_ = n;
    for (std::size_t at = 0; at < n; at += kBlockTarget) {
        Block b;
        std::size_t end = std::min(n, at + kBlockTarget);
        b.keys.reserve((end - at) * keyLength_);
        b.recnos.reserve(end - at);
        for (std::size_t k = at; k < end; ++k) {
            b.keys.append(w, items[k].index * keyLength_, keyLength_);
            b.recnos.push_back(items[k].recno);
        }
        blocks_.push_back(std::move(b));
    }
    fenceKeys_.assign(blocks_.size() * keyLength_, '\0');
    fenceRecnos_.assign(blocks_.size(), 0);
    for (std::size_t b = 0; b < blocks_.size(); ++b) setFence(b);
}

void KeyIndex::setFence(std::size_t b) {
    const Block& bl = blocks_[b];
    fenceKeys_.replace(b * keyLength_, keyLength_, bl.keys, (bl.count() - 1) * keyLength_, keyLength_);
    fenceRecnos_[b] = bl.recnos.back();
}

std::pair<std::size_t, std::size_t> KeyIndex::find(std::string_view key, std::uint32_t recno) const {
    // The first block whose last entry is not before the wanted one...
    std::size_t lo = 0, hi = blocks_.size();
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (less(std::string_view(fenceKeys_).substr(mid * keyLength_, keyLength_), fenceRecnos_[mid], key, recno)) lo = mid + 1;
        else hi = mid;
    }
    if (lo == blocks_.size()) return {lo, 0};
    // ...and the place inside it.
    std::size_t a = 0, b = blocks_[lo].count();
    while (a < b) {
        std::size_t mid = (a + b) / 2;
        View v = at(lo, mid);
        if (less(v.key, v.recno, key, recno)) a = mid + 1;
        else b = mid;
    }
    return {lo, a};
}

KeyIndex::const_iterator KeyIndex::lower_bound(std::string_view key, std::uint32_t recno) const {
    auto [b, i] = find(weigh(key), recno);
    return {this, b, i};
}

void KeyIndex::insert(std::string_view key, std::uint32_t recno) {
    std::string k = weigh(key);
    std::size_t b = 0, i = 0;
    if (blocks_.empty()) {
        blocks_.emplace_back();
        fenceKeys_.assign(keyLength_, '\0');
        fenceRecnos_.assign(1, 0);
    } else {
        std::tie(b, i) = find(k, recno);
    }
    if (b == blocks_.size()) {
        b = blocks_.size() - 1;
        i = blocks_[b].count();
    }
    Block& bl = blocks_[b];
    bl.keys.insert(i * keyLength_, k);
    bl.recnos.insert(bl.recnos.begin() + static_cast<long>(i), recno);
    ++size_;
    if (bl.count() > kBlockLimit) {
        Block right;
        std::size_t half = bl.count() / 2;
        right.keys = bl.keys.substr(half * keyLength_);
        right.recnos.assign(bl.recnos.begin() + static_cast<long>(half), bl.recnos.end());
        bl.keys.resize(half * keyLength_);
        bl.recnos.resize(half);
        blocks_.insert(blocks_.begin() + static_cast<long>(b) + 1, std::move(right));
        fenceKeys_.insert((b + 1) * keyLength_, keyLength_, '\0');
        fenceRecnos_.insert(fenceRecnos_.begin() + static_cast<long>(b) + 1, 0);
        setFence(b + 1);
    }
    setFence(b);
}

bool KeyIndex::erase(std::string_view key, std::uint32_t recno) {
    std::string k = weigh(key);
    auto [b, i] = find(k, recno);
    if (b == blocks_.size()) return false;
    View v = at(b, i);
    if (v.recno != recno || v.key != k) return false;
    Block& bl = blocks_[b];
    bl.keys.erase(i * keyLength_, keyLength_);
    bl.recnos.erase(bl.recnos.begin() + static_cast<long>(i));
    --size_;
    if (bl.count() == 0) {
        blocks_.erase(blocks_.begin() + static_cast<long>(b));
        fenceKeys_.erase(b * keyLength_, keyLength_);
        fenceRecnos_.erase(fenceRecnos_.begin() + static_cast<long>(b));
    } else {
        setFence(b);
    }
    return true;
}

}  // namespace korvalin::platform::table
