#include "platform/table/key_index.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <tuple>

#include "platform/text.h"

namespace korvalin::platform::table {

namespace {
constexpr std::size_t kBlockTarget = 256;    // entries per block after a build or a split
constexpr std::size_t kBlockLimit = 512;     // a block that grows past this is split
constexpr std::size_t kRecordCandidates = 8;  // records asked for before a seek's last steps
constexpr std::size_t kGatherAhead = 8;       // keys asked for ahead while a build gathers them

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

std::uint64_t bigEndian64(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

// Weights of n bytes each: eight bytes at a time, read as big-endian numbers, which
// order as the bytes do.
inline int compareWeights(const char* a, const char* b, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return bigEndian64(a + i) < bigEndian64(b + i) ? -1 : 1;
    }
    for (; i < n; ++i)
        if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    return 0;
}

bool allBytesAre(const char* p, std::size_t n, char c) {
    const std::uint64_t all = 0x0101010101010101u * static_cast<unsigned char>(c);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t v;
        std::memcpy(&v, p + i, 8);
        if (v != all) return false;
    }
    for (; i < n; ++i)
        if (p[i] != c) return false;
    return true;
}

// Every byte of [p, p + n) through the table.
void mapBytes(char* p, std::size_t n, const std::array<unsigned char, 256>& table) {
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<char>(table[static_cast<unsigned char>(p[i])]);
}

}  // namespace

KeyIndex::KeyIndex(std::size_t keyLength, bool numeric) : keyLength_(keyLength), numeric_(numeric) {
    if (keyLength > std::tuple_size_v<KeyBuffer>) throw std::length_error("key longer than a key buffer");
}

bool KeyIndex::less(const char* ka, std::uint32_t ra, const char* kb, std::uint32_t rb) const {
    int c = compareWeights(ka, kb, keyLength_);
    return c != 0 ? c < 0 : ra < rb;
}

std::string_view KeyIndex::weighInto(std::string_view raw, KeyBuffer& out) const {
    std::size_t n = std::min(raw.size(), keyLength_);
    if (numeric_) {
        std::memcpy(out.data(), raw.data(), n);
        std::memset(out.data() + n, '\0', keyLength_ - n);
    } else {
        const auto& of = weights().of;
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(of[static_cast<unsigned char>(raw[i])]);
        std::memset(out.data() + n, of[static_cast<unsigned char>(' ')], keyLength_ - n);
    }
    return {out.data(), keyLength_};
}

std::string KeyIndex::weigh(std::string_view raw) const {
    KeyBuffer b;
    return std::string(weighInto(raw, b));
}

void KeyIndex::appendRaw(std::string_view w, std::string& out) const {
    std::size_t at = out.size();
    out.append(w);
    if (!numeric_) mapBytes(out.data() + at, w.size(), weights().back);
}

std::string KeyIndex::raw(std::string_view w) const {
    std::string r;
    appendRaw(w, r);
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

void KeyIndex::assign(KeyList list) {
    const std::size_t n = list.recnos.size();
    std::string& w = list.keys;
    w.resize(n * keyLength_, numeric_ ? '\0' : ' ');
    // Sorted by the first sixteen weight bytes held beside the index, so that most
    // comparisons never leave the array: keys whose remaining bytes are all blank are
    // told apart by those sixteen bytes alone; other ties look at the whole key.
    const auto& of = weights().of;
    const char blank = numeric_ ? '\0' : static_cast<char>(of[static_cast<unsigned char>(' ')]);
    struct Item {
        Head head;
        std::uint32_t recno;
        std::uint32_t index;  // the key's place in w, its top bit set when its rest is blank
    };
    constexpr std::uint32_t kRestBlank = 0x80000000u;
    if (n >= kRestBlank) throw std::length_error("too many keys");
    std::vector<Item> items(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Weighed where they lie (the list is ours), each key while it is at hand.
        char* k = w.data() + i * keyLength_;
        if (!numeric_) mapBytes(k, keyLength_, of);
        bool restBlank = keyLength_ <= 16 || allBytesAre(k + 16, keyLength_ - 16, blank);
        items[i] = {headOf(k), list.recnos[i], static_cast<std::uint32_t>(i) | (restBlank ? kRestBlank : 0)};
    }
    auto keyOf = [&](const Item& it) { return w.data() + std::size_t{it.index & ~kRestBlank} * keyLength_; };
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        if (a.head != b.head) return a.head < b.head;
        if (a.index & b.index & kRestBlank) return a.recno < b.recno;
        return less(keyOf(a), a.recno, keyOf(b), b.recno);
    });
    blocks_.clear();
    size_ = n;
    blocks_.reserve((n + kBlockTarget - 1) / kBlockTarget);
    for (std::size_t at = 0; at < n; at += kBlockTarget) {
        Block& b = blocks_.emplace_back();
        std::size_t end = std::min(n, at + kBlockTarget);
        b.keys.resize((end - at) * keyLength_);
        b.recnos.resize(end - at);
        for (std::size_t k = at; k < end; ++k) {
            // The keys are gathered from all over the list: ask for a few ahead.
            if (k + kGatherAhead < n) __builtin_prefetch(keyOf(items[k + kGatherAhead]));
            std::memcpy(b.keys.data() + (k - at) * keyLength_, keyOf(items[k]), keyLength_);
            b.recnos[k - at] = items[k].recno;
        }
    }
    fenceKeys_.assign(blocks_.size() * keyLength_, '\0');
    fenceRecnos_.assign(blocks_.size(), 0);
    fenceHeads_.assign(blocks_.size(), {});
    for (std::size_t b = 0; b < blocks_.size(); ++b) setFence(b);
}

void KeyIndex::setFence(std::size_t b) {
    const Block& bl = blocks_[b];
    const std::size_t last = (bl.count() - 1) * keyLength_;
    fenceKeys_.replace(b * keyLength_, keyLength_, bl.keys, last, keyLength_);
    fenceRecnos_[b] = bl.recnos.back();
    fenceHeads_[b] = headOf(bl.keys.data() + last);
}

KeyIndex::Head KeyIndex::headOf(const char* k) const {
    if (keyLength_ >= 16) return {bigEndian64(k), bigEndian64(k + 8)};
    return {prefix(k, keyLength_), keyLength_ > 8 ? prefix(k + 8, keyLength_ - 8) : 0};
}

std::pair<std::size_t, std::size_t> KeyIndex::find(const char* key, std::uint32_t recno, RecordPlaces places) const {
    const std::size_t n = keyLength_;
    // Record numbers are read only when the keys are equal: each lies in another line
    // of memory than its key.
    auto before = [&](const char* k, const std::uint32_t* r) {
        int c = compareWeights(k, key, n);
        return c != 0 ? c < 0 : *r < recno;
    };
    // The first block whose last entry is not before the wanted one. The fence's heads
    // decide nearly every step without a jump the processor could guess wrong; only
    // equal heads look at the whole keys.
    const Head q = headOf(key);
    auto fenceBefore = [&](std::size_t i) {
        const Head& h = fenceHeads_[i];
        bool lt = (h.first < q.first) | ((h.first == q.first) & (h.second < q.second));
        if ((h.first == q.first) & (h.second == q.second)) [[unlikely]]
            lt = before(fenceKeys_.data() + i * n, &fenceRecnos_[i]);
        return lt;
    };
    const std::size_t blocks = blocks_.size();
    if (blocks == 0) return {0, 0};
    std::size_t lo = 0;
    for (std::size_t len = blocks; len > 1;) {
        std::size_t half = len / 2;
        lo = fenceBefore(lo + half) ? lo + half : lo;
        len -= half;
    }
    lo += fenceBefore(lo);
    if (lo == blocks) return {lo, 0};
    // ...and the place inside it. A block is seldom in the caches: the keys that either
    // outcome of a step compares next are asked for before the step, so that the waits
    // for memory overlap.
    const Block& bl = blocks_[lo];
    const char* keys = bl.keys.data();
    std::size_t a = 0, b = bl.count();
    bool asked = false;
    while (a < b) {
        std::size_t mid = (a + b) / 2;
        __builtin_prefetch(keys + ((a + mid) / 2) * n);
        __builtin_prefetch(keys + ((mid + 1 + b) / 2) * n);
        if (b - a <= 16) __builtin_prefetch(&bl.recnos[mid]);
        if (b - a <= kRecordCandidates && places.first && !asked) {
            for (std::size_t i = a; i < b; ++i) __builtin_prefetch(places.first + (bl.recnos[i] - 1) * places.stride);
            asked = true;
        }
        if (before(keys + mid * n, &bl.recnos[mid])) a = mid + 1;
        else b = mid;
    }
    return {lo, a};
}

KeyIndex::const_iterator KeyIndex::lower_bound(std::string_view key, std::uint32_t recno) const {
    KeyBuffer w;
    return lowerBoundWeighed(weighInto(key, w), recno);
}

KeyIndex::const_iterator KeyIndex::lowerBoundWeighed(std::string_view weights, std::uint32_t recno,
                                                     RecordPlaces places) const {
    auto [b, i] = find(weights.data(), recno, places);
    return {this, b, i};
}

void KeyIndex::insert(std::string_view key, std::uint32_t recno) {
    KeyBuffer buffer;
    std::string_view k = weighInto(key, buffer);
    std::size_t b = 0, i = 0;
    if (blocks_.empty()) {
        blocks_.emplace_back();
        fenceKeys_.assign(keyLength_, '\0');
        fenceRecnos_.assign(1, 0);
        fenceHeads_.assign(1, {});
    } else {
        std::tie(b, i) = find(k.data(), recno);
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
        fenceHeads_.insert(fenceHeads_.begin() + static_cast<long>(b) + 1, Head{});
        setFence(b + 1);
    }
    setFence(b);
}

bool KeyIndex::erase(std::string_view key, std::uint32_t recno) {
    KeyBuffer buffer;
    std::string_view k = weighInto(key, buffer);
    auto [b, i] = find(k.data(), recno);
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
        fenceHeads_.erase(fenceHeads_.begin() + static_cast<long>(b));
    } else {
        setFence(b);
    }
    return true;
}

}  // namespace korvalin::platform::table
