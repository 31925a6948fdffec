#include "platform/table/cdx_file.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "platform/cp1252_literal.h"
#include "platform/table/cdx_format.h"
#include "platform/table/table.h"

namespace korvalin::platform::table::cdx {

using namespace korvalin::literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void damaged(std::string_view why) {
    throw TableError(Failure::Damaged, std::string("Arquivo de índice danificado: "_w) + std::string(why));
}

std::uint32_t le(const std::uint8_t* p, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
void putLe(std::uint8_t* p, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void putBe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * (3 - i)));
}

// A mask of the low n bits, as the leaves' masks must be.
bool lowBitMask(std::uint32_t m) { return (m & (m + 1)) == 0; }

struct Header {
    std::uint32_t root;
    std::uint16_t keyLength;
    std::uint8_t options;
    bool descending;
    std::string expression;
    std::string forExpression;
};

class Reader {
public:
    Reader(File& f) : file_(f), size_(f.size()) {}

    Header header(std::uint64_t at) {
        if (at % kPageSize != 0 || at + kHeaderPages * kPageSize > size_) damaged("cabeçalho fora do arquivo"_w);
        std::uint8_t h[kHeaderPages * kPageSize];
        readExact(at, h, sizeof h);
        Header r{};
        r.root = le(h + kRootNode, 4);
        r.keyLength = static_cast<std::uint16_t>(le(h + kKeyLength, 2));
        r.options = h[kOptions];
        r.descending = le(h + kSortOrder, 2) != 0;
        if (r.keyLength == 0 || r.keyLength > kMaxKeyLength) damaged("tamanho de chave inválido"_w);
        if (!(r.options & kOptionCompact)) damaged("índice não compacto"_w);
        std::size_t keyLen = le(h + kKeyExprLength, 2);
        std::size_t forLen = le(h + kForExprLength, 2);
        if (keyLen > kExprPoolSize || forLen > kExprPoolSize || keyLen + forLen > kExprPoolSize)
            damaged("expressão fora do cabeçalho"_w);
        const char* pool = reinterpret_cast<const char*>(h + kExprPool);
        r.expression.assign(pool, strnlen(pool, kExprPoolSize));
        std::size_t after = r.expression.size() + 1;
        if (after < kExprPoolSize) r.forExpression.assign(pool + after, strnlen(pool + after, kExprPoolSize - after));
        return r;
    }

    // Every key of the tree under `root`, left to right, or the first keyLimit + 1 of
    // them. Each node is visited at most once in the whole file, so a loop or a shared
    // node is caught, and the depth is bounded.
    KeyRun walk(const Header& h, std::uint8_t pad, std::size_t keyLimit = SIZE_MAX) {
        KeyRun out;
        out.keyLength = h.keyLength;
        keyLimit_ = keyLimit;
        visitNode(h.root, h.keyLength, pad, out, 0);
        return out;
    }

private:
    void readExact(std::uint64_t at, void* data, std::size_t n) {
        if (file_.readAt(at, data, n) != n) damaged("arquivo truncado"_w);
    }

    bool full(const KeyRun& out) const { return out.size() > keyLimit_; }

    void visitNode(std::uint32_t at, std::size_t keyLen, std::uint8_t pad, KeyRun& out, int depth) {
        if (full(out)) return;
        if (depth > 32) damaged("árvore profunda demais"_w);
        if (at == kNoNode || at % kPageSize != 0 || at < kHeaderPages * kPageSize || at + kPageSize > size_)
            damaged("ponteiro de nó fora do arquivo"_w);
        if (!visited_.insert(at).second) damaged("nó visitado duas vezes"_w);
        std::uint8_t n[kPageSize];
        readExact(at, n, kPageSize);
        std::uint16_t attr = static_cast<std::uint16_t>(le(n + kNodeAttributes, 2));
        std::size_t count = le(n + kNodeKeyCount, 2);
        if (attr & kAttrLeaf) {
            leaf(n, count, keyLen, pad, out);
            return;
        }
        if (count == 0 || count * (keyLen + 8) > kInteriorSpace) damaged("nó interno inválido"_w);
        for (std::size_t i = 0; i < count && !full(out); ++i) {
            const std::uint8_t* e = n + kInteriorKeys + i * (keyLen + 8);
            visitNode(be32(e + keyLen + 4), keyLen, pad, out, depth + 1);
        }
    }

    void leaf(const std::uint8_t* n, std::size_t count, std::size_t keyLen, std::uint8_t pad, KeyRun& out) {
        std::uint32_t recMask = le(n + kLeafRecnoMask, 4);
        std::uint32_t dupMask = n[kLeafDupMask];
        std::uint32_t trailMask = n[kLeafTrailMask];
        std::size_t entry = n[kLeafEntrySize];
        if (count == 0) return;
        if (recMask == 0 || !lowBitMask(recMask) || !lowBitMask(dupMask) || !lowBitMask(trailMask))
            damaged("máscaras de folha inválidas"_w);
        int recBits = std::popcount(recMask);
        int dupBits = std::popcount(dupMask);
        int trailBits = std::popcount(trailMask);
        if (entry == 0 || entry > 8 || static_cast<std::size_t>(recBits + dupBits + trailBits) > entry * 8)
            damaged("entrada de folha inválida"_w);
        if (count * entry > kLeafSpace) damaged("folha com chaves demais"_w);
        std::size_t keyTop = kPageSize;                 // key bytes are taken from here down
        const std::size_t keyFloor = kLeafEntries + count * entry;
        std::string prev(keyLen, static_cast<char>(pad));
        for (std::size_t i = 0; i < count && !full(out); ++i) {
            std::uint64_t v = 0;
            const std::uint8_t* e = n + kLeafEntries + i * entry;
            for (std::size_t b = 0; b < entry; ++b) v |= std::uint64_t{e[b]} << (8 * b);
            std::uint32_t recno = static_cast<std::uint32_t>(v & recMask);
            std::size_t dup = (v >> recBits) & dupMask;
            std::size_t trail = (v >> (recBits + dupBits)) & trailMask;
            if (dup + trail > keyLen || (i == 0 && dup != 0)) damaged("compressão de chave inválida"_w);
            std::size_t stored = keyLen - dup - trail;
            if (keyTop < keyFloor + stored) damaged("chaves além da folha"_w);
            keyTop -= stored;
            std::string key = prev.substr(0, dup);
            key.append(reinterpret_cast<const char*>(n + keyTop), stored);
            key.append(trail, static_cast<char>(pad));
            out.push(key, recno);
            prev = std::move(key);
        }
    }

    File& file_;
    std::uint64_t size_;
    std::size_t keyLimit_ = SIZE_MAX;
    std::unordered_set<std::uint32_t> visited_;
};

std::string trimTagName(const std::string& k) {
    std::size_t end = k.size();
    while (end > 0 && (k[end - 1] == ' ' || k[end - 1] == '\0')) --end;
    return k.substr(0, end);
}

int bitsFor(std::uint64_t v) {
    int b = 1;
    while (b < 63 && (std::uint64_t{1} << b) <= v) ++b;
    return b;
}

// The keys of a KeyRun as a source.
class RunKeys final : public KeySource {
public:
    explicit RunKeys(const KeyRun& run) : run_(run) {}
    std::size_t size() const override { return run_.size(); }
    std::uint32_t largestRecno() const override {
        std::uint32_t m = 0;
        for (std::uint32_t r : run_.recnos) m = std::max(m, r);
        return m;
    }
    std::string_view key(std::size_t i) override { return run_.key(i); }
    std::uint32_t recno(std::size_t i) override { return run_.recnos[i]; }

private:
    const KeyRun& run_;
};

// Lays out the nodes of one tree from the given page on; returns the root's offset.
class TreeWriter {
public:
    TreeWriter(Bytes& out, std::size_t keyLen, std::uint8_t pad) : out_(out), keyLen_(keyLen), pad_(pad) {}

    std::uint32_t write(KeySource& keys) {
        std::uint32_t maxRec = std::max<std::uint32_t>(1, keys.largestRecno());
        dupBits_ = trailBits_ = bitsFor(keyLen_);
        int need = bitsFor(maxRec) + dupBits_ + trailBits_;
        entry_ = static_cast<std::size_t>((need + 7) / 8);
        recBits_ = std::min<int>(32, static_cast<int>(entry_ * 8) - dupBits_ - trailBits_);

        struct Child { std::string key; std::uint32_t recno; std::uint32_t at; };
        std::vector<Child> level;
        std::vector<std::uint32_t> pages;
        std::size_t i = 0;
        do {
            std::uint32_t at = newPage();
            std::size_t first = i;
            i = fillLeaf(at, keys, i);
            pages.push_back(at);
            if (i > first) level.push_back({prev_, prevRecno_, at});
        } while (i < keys.size());
        link(pages);
        if (pages.size() == 1) {
            setAttr(pages[0], kAttrLeaf | kAttrRoot);
            return pages[0];
        }
        const std::size_t perNode = kInteriorSpace / (keyLen_ + 8);
        while (level.size() > 1) {
            std::vector<Child> up;
            pages.clear();
            for (std::size_t j = 0; j < level.size(); j += perNode) {
                std::uint32_t at = newPage();
                std::size_t end = std::min(level.size(), j + perNode);
                std::uint8_t* n = out_.data() + at;
                putLe(n + kNodeKeyCount, end - j, 2);
                for (std::size_t k = j; k < end; ++k) {
                    std::uint8_t* e = n + kInteriorKeys + (k - j) * (keyLen_ + 8);
                    std::memcpy(e, level[k].key.data(), keyLen_);
                    putBe32(e + keyLen_, level[k].recno);
                    putBe32(e + keyLen_ + 4, level[k].at);
                }
                pages.push_back(at);
                up.push_back({level[end - 1].key, level[end - 1].recno, at});
            }
            link(pages);
            level = std::move(up);
        }
        setAttr(level[0].at, kAttrRoot);
        return level[0].at;
    }

private:
    std::uint32_t newPage() {
        std::size_t at = out_.size();
        out_.resize(at + kPageSize, 0);
        return static_cast<std::uint32_t>(at);
    }
    void setAttr(std::uint32_t at, std::uint16_t attr) { putLe(out_.data() + at + kNodeAttributes, attr, 2); }
    void link(const std::vector<std::uint32_t>& pages) {
        for (std::size_t j = 0; j < pages.size(); ++j) {
            std::uint8_t* n = out_.data() + pages[j];
            putLe(n + kNodeLeft, j == 0 ? kNoNode : pages[j - 1], 4);
            putLe(n + kNodeRight, j + 1 == pages.size() ? kNoNode : pages[j + 1], 4);
        }
    }
    std::size_t trailOf(std::string_view k) const {
        std::size_t t = 0;
        while (t < k.size() && static_cast<std::uint8_t>(k[k.size() - 1 - t]) == pad_) ++t;
        return t;
    }

    // The leaf's last key stays in prev_ (with prevRecno_) for the level above.
    std::size_t fillLeaf(std::uint32_t at, KeySource& keys, std::size_t i) {
        std::uint8_t* n = out_.data() + at;
        setAttr(at, kAttrLeaf);
        putLe(n + kLeafRecnoMask, recBits_ == 32 ? 0xFFFFFFFFu : ((1u << recBits_) - 1), 4);
        n[kLeafDupMask] = static_cast<std::uint8_t>((1u << dupBits_) - 1);
        n[kLeafTrailMask] = static_cast<std::uint8_t>((1u << trailBits_) - 1);
        n[kLeafRecnoBits] = static_cast<std::uint8_t>(recBits_);
        n[kLeafDupBits] = static_cast<std::uint8_t>(dupBits_);
        n[kLeafTrailBits] = static_cast<std::uint8_t>(trailBits_);
        n[kLeafEntrySize] = static_cast<std::uint8_t>(entry_);
        std::size_t free = kLeafSpace;
        std::size_t count = 0;
        std::size_t keyTop = kPageSize;
        bool havePrev = false;
        std::size_t prevTrail = 0;
        for (; i < keys.size(); ++i) {
            std::string_view k = keys.key(i);
            std::size_t trail = trailOf(k);
            std::size_t dup = 0;
            if (havePrev) {
                // Shared bytes stop where either key's trailing blanks begin, so that a
                // reader that rebuilds the previous key without its blanks agrees.
                std::size_t limit = std::min(keyLen_ - trail, keyLen_ - prevTrail);
                while (dup < limit && prev_[dup] == k[dup]) ++dup;
            }
            std::size_t stored = keyLen_ - dup - trail;
            if (entry_ + stored > free) break;
            std::uint32_t recno = keys.recno(i);
            std::uint64_t v = recno | (std::uint64_t{dup} << recBits_) |
                              (std::uint64_t{trail} << (recBits_ + dupBits_));
            putLe(n + kLeafEntries + count * entry_, v, static_cast<int>(entry_));
            keyTop -= stored;
            std::memcpy(n + keyTop, k.data() + dup, stored);
            free -= entry_ + stored;
            ++count;
            prev_.assign(k);  // the source's bytes last only until its next key
            prevRecno_ = recno;
            havePrev = true;
            prevTrail = trail;
        }
        putLe(n + kNodeKeyCount, count, 2);
        putLe(n + kLeafFreeSpace, free, 2);
        return i;
    }

    Bytes& out_;
    std::size_t keyLen_;
    std::uint8_t pad_;
    int recBits_ = 0, dupBits_ = 0, trailBits_ = 0;
    std::size_t entry_ = 0;
    std::string prev_;
    std::uint32_t prevRecno_ = 0;
};

void writeHeader(Bytes& out, std::size_t at, std::uint32_t root, std::size_t keyLen, std::uint8_t options,
                 const std::string& expr, const std::string& forExpr) {
    std::uint8_t* h = out.data() + at;
    putLe(h + kRootNode, root, 4);
    putLe(h + kFreeList, kNoNode, 4);
    putLe(h + kKeyLength, keyLen, 2);
    h[kOptions] = options;
    h[kSignature] = kSignatureValue;
    putLe(h + kSortOrder, 0, 2);
    std::size_t keyExprLen = expr.size() + 1;
    std::size_t forLen = forExpr.size() + 1;
    putLe(h + kKeyExprLength, keyExprLen, 2);
    putLe(h + kForExprLength, forLen, 2);
    putLe(h + kTotalExprLength, keyExprLen + forLen, 2);
    std::memcpy(h + kExprPool, expr.data(), expr.size());
    std::memcpy(h + kExprPool + keyExprLen, forExpr.data(), forExpr.size());
}

}  // namespace

std::vector<TagImage> read(File& file, const std::function<std::uint8_t(const std::string&)>& padFor, std::size_t keyLimit) {
    Reader r(file);
    Header dir = r.header(0);
    if (!(dir.options & kOptionCompound)) damaged("não é um índice composto"_w);
    KeyRun run = r.walk(dir, ' ');
    std::vector<std::pair<std::uint32_t, std::string>> names;  // header offset, tag name
    for (std::size_t i = 0; i < run.size(); ++i) names.push_back({run.recnos[i], trimTagName(std::string(run.key(i)))});
    std::sort(names.begin(), names.end());
    std::vector<TagImage> tags;
    std::unordered_set<std::uint32_t> headers;
    for (const auto& [at, name] : names) {
        if (!headers.insert(at).second) damaged("duas tags no mesmo cabeçalho"_w);
        Header h = r.header(at);
        TagImage t;
        t.name = name;
        t.expression = h.expression;
        t.forExpression = h.forExpression;
        t.keyLength = h.keyLength;
        t.options = h.options;
        t.descending = h.descending;
        t.pad = padFor(h.expression);
        t.keys = r.walk(h, t.pad, keyLimit);
        t.cutShort = t.keys.size() > keyLimit;
        tags.push_back(std::move(t));
    }
    return tags;
}

std::vector<std::uint8_t> build(const std::vector<TagImage>& tags) {
    Bytes out(kHeaderPages * kPageSize, 0);
    std::vector<std::pair<std::string, std::uint32_t>> names;
    for (const auto& t : tags) {
        std::size_t at = out.size();
        out.resize(at + kHeaderPages * kPageSize, 0);
        RunKeys run(t.keys);
        std::uint32_t root = TreeWriter(out, t.keyLength, t.pad).write(t.source ? *t.source : run);
        writeHeader(out, at, root, t.keyLength, t.options, t.expression, t.forExpression);
        std::string name = t.name.substr(0, kTagNameLength);
        name.resize(kTagNameLength, ' ');
        names.push_back({name, static_cast<std::uint32_t>(at)});
    }
    std::sort(names.begin(), names.end());
    KeyRun dir;
    dir.keyLength = kTagNameLength;
    for (const auto& [name, at] : names) dir.push(name, at);
    RunKeys dirKeys(dir);
    std::uint32_t root = TreeWriter(out, kTagNameLength, ' ').write(dirKeys);
    writeHeader(out, 0, root, kTagNameLength, kOptionCompact | kOptionCompound | kOptionStructure, "", "");
    return out;
}

}  // namespace korvalin::platform::table::cdx
