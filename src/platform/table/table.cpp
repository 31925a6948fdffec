#include "platform/table/table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <set>

#include "platform/cp1252_literal.h"
#include "platform/table/cdx_file.h"
#include "platform/table/cdx_format.h"
#include "platform/table/dbf_format.h"
#include "platform/table/file_io.h"
#include "platform/table/key_index.h"

namespace korvalin::platform::table {

using namespace korvalin::literals;
namespace fs = std::filesystem;

namespace {

Driver g_driver = Driver::DbfCdx;
FileSystem* g_fs = nullptr;

FileSystem& files() { return g_fs ? *g_fs : osFileSystem(); }

Failure failureOf(IoFailure k) {
    switch (k) {
    case IoFailure::Missing: return Failure::Missing;
    case IoFailure::InUse: return Failure::InUse;
    case IoFailure::AccessDenied: return Failure::AccessDenied;
    case IoFailure::NoSpace: return Failure::NoSpace;
    case IoFailure::Other: return Failure::Other;
    }
    return Failure::Other;
}

std::string describe(Failure k) {
    switch (k) {
    case Failure::Missing: return std::string("Arquivo não encontrado"_w);
    case Failure::InUse: return std::string("Arquivo em uso por outro processo"_w);
    case Failure::AccessDenied: return std::string("Acesso negado"_w);
    case Failure::Damaged: return std::string("Arquivo danificado"_w);
    case Failure::Unsupported: return std::string("Recurso não suportado"_w);
    case Failure::NoSpace: return std::string("Disco cheio"_w);
    case Failure::Usage: return std::string("Operação inválida"_w);
    case Failure::Other: break;
    }
    return std::string("Erro de arquivo"_w);
}

[[noreturn]] void rethrowIo(const IoError& e) {
    Failure k = failureOf(e.kind);
    throw TableError(k, describe(k) + ": " + e.what);
}

// Runs a file operation, turning the file layer's errors into the engine's.
template <class F>
auto io(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const IoError& e) {
        rethrowIo(e);
    }
}

[[noreturn]] void damaged(const std::string& what) {
    throw TableError(Failure::Damaged, describe(Failure::Damaged) + ": " + what);
}
[[noreturn]] void usage(const std::string& what) {
    throw TableError(Failure::Usage, describe(Failure::Usage) + ": " + what);
}

std::uint32_t le(const std::uint8_t* p, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
void putLe(std::uint8_t* p, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    return true;
}
std::string upperName(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = upperAscii(c);
    return r;
}

// File names are looked up as Windows does: the exact name first, else the one entry of
// the folder whose name differs only in letter case (the first in byte order when
// several do).
fs::path resolveName(const fs::path& p) {
    FileSystem& f = files();
    if (f.exists(p)) return p;
    std::string want = p.filename().string();
    std::vector<std::string> names = f.list(p.parent_path());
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

// The structural index beside a table: same stem, ".cdx" in the letter case of the
// table's own extension.
fs::path structuralIndexFor(const fs::path& table) {
    std::string ext = table.extension().string();
    bool upperExt = !ext.empty() && std::all_of(ext.begin() + 1, ext.end(), [](char c) { return !(c >= 'a' && c <= 'z'); });
    fs::path r = table;
    r.replace_extension(upperExt ? ".CDX" : ".cdx");
    return resolveName(r);
}

// Numeric keys: the IEEE double, big-endian, sign bit flipped for positives and every
// bit inverted for negatives, so that the bytes sort as the numbers do.
std::string numericKey(double v) {
    if (v == 0 || std::isnan(v)) v = 0;
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    if (bits >> 63) bits = ~bits;
    else bits |= std::uint64_t{1} << 63;
    std::string k(8, '\0');
    for (int i = 0; i < 8; ++i) k[i] = static_cast<char>(bits >> (8 * (7 - i)));
    return k;
}

struct Tag {
    std::string name;
    std::string expression;
    int field = -1;
    bool numeric = false;
    std::size_t keyLength = 0;
    KeyIndex entries;
};

std::string todayStamp() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return std::string{static_cast<char>(tm.tm_year % 256), static_cast<char>(tm.tm_mon + 1),
                       static_cast<char>(tm.tm_mday)};
}

class Dbf;
std::vector<std::unique_ptr<Dbf>> g_areas;
Dbf* g_current = nullptr;

class Dbf final : public WorkArea {
public:
    Dbf(fs::path path, std::string alias) : path_(std::move(path)), alias_(std::move(alias)) {}

    void open(bool exclusive) {
        FileSystem& f = files();
        // A lock taken on a file that a packing process has just replaced holds nothing:
        // open again until the lock is on the file the name stands for.
        for (int attempt = 0;; ++attempt) {
            file_ = io([&] { return f.open(path_, OpenMode::ReadWrite); });
            if (!exclusive) break;
            io([&] { file_->lockExclusive(); });
            if (io([&] { return f.stillNames(*file_, path_); })) break;
            if (attempt > 8) throw TableError(Failure::InUse, describe(Failure::InUse) + ": " + path_.string());
        }
        finishInterruptedPack();
        load();
        cdxPath_ = structuralIndexFor(path_);
        if (io([&] { return f.exists(cdxPath_); })) loadIndex();
    }

    // --- WorkArea
    const std::string& alias() const override { return alias_; }
    const fs::path& path() const override { return path_; }
    int fieldCount() const override { return static_cast<int>(fields_.size()); }
    const FieldInfo& field(int i) const override {
        checkField(i);
        return fields_[static_cast<std::size_t>(i)];
    }
    int fieldIndex(std::string_view name) const override {
        for (std::size_t i = 0; i < fields_.size(); ++i)
            if (equalsNoCase(fields_[i].name, name)) return static_cast<int>(i);
        return -1;
    }

    void goTop() override {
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

    void goBottom() override {
        bof_ = false;
        found_ = false;
        if (order_ < 0) {
            std::uint32_t r = count_;
            while (r >= 1 && isDeleted(r)) --r;
            place(r == 0 ? count_ + 1 : r);
        } else {
            auto& e = tags_[order_].entries;
            auto it = lastVisibleBefore(e.end());
            placeAt(it ? *it : e.end());
        }
        if (eof_) bof_ = true;
    }

    void skip(long n) override {
        found_ = false;
        bof_ = false;
        if (n == 0) return;
        if (order_ < 0) {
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
        auto it = eof_ ? e.end() : e.lower_bound(posKey_, rec_);
        if (n > 0) {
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

    bool eof() const override { return eof_; }
    bool bof() const override { return bof_; }
    std::uint32_t recNo() const override { return eof_ ? count_ + 1 : rec_; }

    void goTo(std::uint32_t r) override {
        found_ = false;
        bof_ = false;
        if (r >= 1 && r <= count_ && !isDeleted(r)) place(r);
        else place(count_ + 1);
    }

    std::uint32_t recordCount() const override { return count_; }

    std::vector<std::uint32_t> visibleRecords() const override {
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

    std::size_t visibleCount() const override {
        std::size_t n = 0;
        if (order_ < 0) {
            for (std::uint32_t r = 1; r <= count_; ++r) n += !isDeleted(r);
        } else {
            for (const auto en : tags_[order_].entries) n += !isDeleted(en.recno);
        }
        return n;
    }

    bool seek(std::string_view key) override {
        if (order_ < 0) usage("pesquisa sem ordem controladora na tabela " + alias_);
        Tag& t = tags_[order_];
        std::string k;
        if (t.numeric) {
            k = numericKey(text::numericValue(key));
        } else {
            if (key.size() > t.keyLength) {
                bool blanks = std::all_of(key.begin() + static_cast<long>(t.keyLength), key.end(), [](char c) { return c == ' '; });
                if (!blanks) {
                    place(count_ + 1);
                    found_ = false;
                    return false;
                }
                key = key.substr(0, t.keyLength);
            }
            k.assign(key);
            k.resize(t.keyLength, ' ');
        }
        bof_ = false;
        auto it = t.entries.lower_bound(k, 0);
        const std::string wk = t.entries.weigh(k);
        while (it != t.entries.end() && it->key == wk && isDeleted(it->recno)) ++it;
        if (it != t.entries.end() && it->key == wk) {
            placeAt(it);
            found_ = true;
        } else {
            place(count_ + 1);
            found_ = false;
        }
        return found_;
    }

    bool found() const override { return found_; }

    void createTag(std::string_view tagName, std::string_view keyExpression) override {
        std::string name = upperName(tagName);
        if (name.empty() || name.size() > cdx::kTagNameLength) usage("nome de tag inválido: " + name);
        Tag t = makeTag(name, std::string(keyExpression));
        t.entries.assign(allKeys(t));
        auto same = std::find_if(tags_.begin(), tags_.end(), [&](const Tag& x) { return x.name == name; });
        int at;
        if (same != tags_.end()) {
            *same = std::move(t);
            at = static_cast<int>(same - tags_.begin());
        } else {
            tags_.push_back(std::move(t));
            at = static_cast<int>(tags_.size()) - 1;
        }
        cdxOpen_ = true;
        cdxDirty_ = true;
        writeIndex();
        if (!(header_[dbf::kTableFlags] & dbf::kFlagStructuralIndex)) {
            header_[dbf::kTableFlags] |= dbf::kFlagStructuralIndex;
            writeHeader();
            changed_ = true;
        }
        order_ = at;
        goTop();
    }

    void openIndex(const fs::path& indexFile) override {
        fs::path p = resolveName(indexFile.has_extension() ? indexFile : withSuffix(indexFile, ".cdx"));
        if (!io([&] { return files().exists(p); }))
            throw TableError(Failure::Missing, describe(Failure::Missing) + ": " + p.string());
        if (!equalsNoCase(p.filename().string(), cdxPath_.filename().string()) ||
            (p.parent_path() != cdxPath_.parent_path() && fs::absolute(p).parent_path() != fs::absolute(cdxPath_).parent_path()))
            throw TableError(Failure::Unsupported, describe(Failure::Unsupported) + ": índice não estrutural " + p.string());
        if (!cdxOpen_) {
            cdxPath_ = p;
            loadIndex();
        }
        // An index without a tag offers no order to control the table with.
        if (tags_.empty()) damaged("índice sem nenhuma tag: " + p.string());
        if (order_ < 0) {
            order_ = 0;
            goTop();
        }
    }

    void setOrder(std::string_view tagName) override {
        if (tagName.empty()) {
            order_ = -1;
            return;
        }
        for (std::size_t i = 0; i < tags_.size(); ++i)
            if (equalsNoCase(tags_[i].name, tagName)) {
                bool wasEof = eof_;
                order_ = static_cast<int>(i);
                if (!wasEof) posKey_ = keyOf(tags_[i], rec_);
                return;
            }
        usage("tag inexistente: " + std::string(tagName));
    }

    std::string order() const override { return order_ < 0 ? std::string() : tags_[order_].name; }

    std::vector<TagInfo> tags() const override {
        std::vector<TagInfo> r;
        for (const auto& t : tags_) r.push_back({t.name, t.expression});
        return r;
    }

    bool hasIndexFile() const override { return cdxOpen_; }

    text::Number number(int i) const override {
        const FieldInfo& f = field(i);
        if (!f.isNumber()) usage("campo não numérico: " + f.name);
        if (eof_) return text::Number(0, f.width, f.decimals);
        return text::Number(text::numericValue(fieldBytes(i)), f.width, f.decimals);
    }

    std::string text(int i) const override {
        const FieldInfo& f = field(i);
        if (eof_) return std::string(static_cast<std::size_t>(f.width), ' ');
        return std::string(fieldBytes(i));
    }

    void write(int i, std::string_view value) override {
        const FieldInfo& f = field(i);
        if (f.isNumber()) return write(i, text::numericValue(value));
        if (f.type != 'C' && f.type != 'D' && f.type != 'L') usage("campo não gravável: " + f.name);
        std::string v(value.substr(0, static_cast<std::size_t>(f.width)));
        v.resize(static_cast<std::size_t>(f.width), ' ');
        store(i, v);
    }

    void write(int i, double value) override {
        const FieldInfo& f = field(i);
        if (!f.isNumber()) usage("campo não numérico: " + f.name);
        std::string v;
        if (std::isfinite(value)) {
            // Rounded to the field's decimals, halves away from zero, after taking the
            // number to 15 significant digits (so 12.25 counts as a half).
            char buf[400];
            std::snprintf(buf, sizeof buf, "%.15g", value);
            double scale = std::pow(10.0, f.decimals);
            double rounded = std::round(std::strtod(buf, nullptr) * scale) / scale;
            if (rounded == 0) rounded = 0;  // no "-0"
            std::snprintf(buf, sizeof buf, "%*.*f", f.width, f.decimals, rounded);
            v = buf;
        }
        if (v.empty() || v.size() > static_cast<std::size_t>(f.width)) v.assign(static_cast<std::size_t>(f.width), '*');
        store(i, v);
    }

    void appendBlank() override {
        if (count_ == 0xFFFFFFFE) usage("tabela cheia");
        std::vector<std::uint8_t> rec(recLen_, ' ');
        std::uint32_t r = count_ + 1;
        std::uint64_t at = headerLen_ + std::uint64_t{count_} * recLen_;
        // The record and the end mark first, the count last: a crash in between leaves
        // the earlier table intact.
        std::vector<std::uint8_t> out = rec;
        out.push_back(dbf::kEndOfFile);
        io([&] { file_->writeAt(at, out.data(), out.size()); });
        records_.insert(records_.end(), rec.begin(), rec.end());
        count_ = r;
        touch();
        writeHeader();
        for (auto& t : tags_) t.entries.insert(keyOf(t, r), r);
        if (!tags_.empty()) cdxDirty_ = true;
        bof_ = found_ = false;
        place(r);
    }

    bool lockRecord() override {
        if (eof_) return false;
        locks_.insert(rec_);
        return true;
    }

    void unlock() override {
        locks_.clear();
        if (cdxDirty_) writeIndex();
    }

    void markDeleted() override {
        if (eof_) return;
        std::uint8_t* p = recordAt(rec_);
        if (*p == dbf::kDeletedRecord) return;
        *p = dbf::kDeletedRecord;
        io([&] { file_->writeAt(headerLen_ + std::uint64_t{rec_ - 1} * recLen_, p, 1); });
        touch();
    }

    bool deleted() const override { return !eof_ && isDeleted(rec_); }

    void commit() override {
        if (changed_) {
            writeHeader();
            io([&] { file_->sync(); });
            changed_ = false;
        }
        if (cdxDirty_) writeIndex();
    }

    void pack() override;

    // Commits and releases the files; used by closeAll.
    void close() noexcept {
        try {
            commit();
        } catch (...) {
        }
        file_.reset();
    }

private:

    void checkField(int i) const {
        if (i < 0 || i >= fieldCount()) usage("campo inexistente na tabela " + alias_);
    }

    std::uint8_t* recordAt(std::uint32_t r) { return records_.data() + std::size_t{r - 1} * recLen_; }
    const std::uint8_t* recordAt(std::uint32_t r) const { return records_.data() + std::size_t{r - 1} * recLen_; }
    bool isDeleted(std::uint32_t r) const { return *recordAt(r) == dbf::kDeletedRecord; }

    std::string_view fieldBytes(int i) const {
        const std::uint8_t* p = recordAt(rec_) + offsets_[static_cast<std::size_t>(i)];
        return {reinterpret_cast<const char*>(p), static_cast<std::size_t>(fields_[static_cast<std::size_t>(i)].width)};
    }

    std::string keyOf(const Tag& t, std::uint32_t r) const {
        const std::uint8_t* p = recordAt(r) + offsets_[static_cast<std::size_t>(t.field)];
        std::string_view raw(reinterpret_cast<const char*>(p), static_cast<std::size_t>(fields_[static_cast<std::size_t>(t.field)].width));
        if (t.numeric) return numericKey(text::numericValue(raw));
        return std::string(raw);
    }

    KeyList allKeys(const Tag& t) const {
        KeyList keys;
        keys.keys.reserve(std::size_t{count_} * t.keyLength);
        keys.recnos.reserve(count_);
        for (std::uint32_t r = 1; r <= count_; ++r) {
            if (t.numeric) keys.keys += keyOf(t, r);
            else keys.keys.append(reinterpret_cast<const char*>(recordAt(r) + offsets_[static_cast<std::size_t>(t.field)]), t.keyLength);
            keys.recnos.push_back(r);
        }
        return keys;
    }

    Tag makeTag(const std::string& name, const std::string& expression) const {
        std::string e = text::trimmed(expression);
        int fi = fieldIndex(e);
        if (fi < 0) throw TableError(Failure::Unsupported, describe(Failure::Unsupported) + ": expressão de índice " + expression);
        const FieldInfo& f = fields_[static_cast<std::size_t>(fi)];
        Tag t;
        t.name = name;
        t.expression = expression;
        t.field = fi;
        if (f.type == 'C') {
            t.keyLength = static_cast<std::size_t>(f.width);
        } else if (f.isNumber()) {
            t.numeric = true;
            t.keyLength = 8;
        } else {
            throw TableError(Failure::Unsupported, describe(Failure::Unsupported) + ": chave do tipo " + std::string(1, f.type));
        }
        if (t.keyLength > cdx::kMaxKeyLength) throw TableError(Failure::Unsupported, describe(Failure::Unsupported) + ": chave longa demais");
        t.entries = KeyIndex(t.keyLength, t.numeric);
        return t;
    }

    void place(std::uint32_t r) {
        if (r >= 1 && r <= count_) {
            rec_ = r;
            eof_ = false;
            if (order_ >= 0) posKey_ = keyOf(tags_[order_], r);
        } else {
            rec_ = count_ + 1;
            eof_ = true;
        }
    }

    using It = KeyIndex::const_iterator;
    It firstVisible(It it) const {
        const auto& e = tags_[order_].entries;
        while (it != e.end() && isDeleted(it->recno)) ++it;
        return it;
    }
    std::optional<It> lastVisibleBefore(It it) const {
        const auto& e = tags_[order_].entries;
        while (it != e.begin()) {
            --it;
            if (!isDeleted(it->recno)) return it;
        }
        return std::nullopt;
    }
    void placeAt(It it) {
        if (it == tags_[order_].entries.end()) {
            place(count_ + 1);
        } else {
            rec_ = it->recno;
            eof_ = false;
            posKey_ = tags_[order_].entries.raw(it->key);
        }
    }

    void store(int i, const std::string& v) {
        if (eof_) usage("gravação no fim da tabela " + alias_);
        std::vector<std::string> oldKeys;
        for (auto& t : tags_) oldKeys.push_back(t.field == i ? keyOf(t, rec_) : std::string());
        std::uint8_t* p = recordAt(rec_) + offsets_[static_cast<std::size_t>(i)];
        std::memcpy(p, v.data(), v.size());
        io([&] { file_->writeAt(headerLen_ + std::uint64_t{rec_ - 1} * recLen_ + offsets_[static_cast<std::size_t>(i)], p, v.size()); });
        touch();
        for (std::size_t k = 0; k < tags_.size(); ++k) {
            Tag& t = tags_[k];
            if (t.field != i) continue;
            std::string nk = keyOf(t, rec_);
            if (nk == oldKeys[k]) continue;
            t.entries.erase(oldKeys[k], rec_);
            t.entries.insert(nk, rec_);
            cdxDirty_ = true;
            if (static_cast<int>(k) == order_) posKey_ = nk;
        }
    }

    void touch() {
        changed_ = true;
        std::string d = todayStamp();
        header_[dbf::kUpdateYear] = static_cast<std::uint8_t>(d[0]);
        header_[dbf::kUpdateMonth] = static_cast<std::uint8_t>(d[1]);
        header_[dbf::kUpdateDay] = static_cast<std::uint8_t>(d[2]);
    }

    void writeHeader() {
        putLe(header_.data() + dbf::kRecordCount, count_, 4);
        io([&] { file_->writeAt(0, header_.data(), dbf::kHeaderSize); });
    }

    void load();
    void loadIndex();
    void writeIndex();
    void finishInterruptedPack();
    std::vector<std::uint8_t> indexImage(const std::vector<Tag>& tags) const;

    fs::path path_;
    fs::path cdxPath_;
    std::string alias_;
    std::unique_ptr<File> file_;
    std::vector<std::uint8_t> header_;  // the whole header area, descriptors included
    std::vector<FieldInfo> fields_;
    std::vector<std::size_t> offsets_;  // of each field in the record (flag byte = 0)
    std::size_t headerLen_ = 0;
    std::size_t recLen_ = 0;
    std::uint32_t count_ = 0;
    std::vector<std::uint8_t> records_;

    std::vector<Tag> tags_;
    bool cdxOpen_ = false;
    bool cdxDirty_ = false;
    int order_ = -1;

    std::uint32_t rec_ = 1;
    std::string posKey_;
    bool eof_ = true;
    bool bof_ = true;
    bool found_ = false;
    std::set<std::uint32_t> locks_;
    bool changed_ = false;  // the table file has changes that no commit has synced yet
};

void Dbf::load() {
    std::uint64_t size = io([&] { return file_->size(); });
    std::uint8_t h[dbf::kHeaderSize];
    if (size < dbf::kHeaderSize || io([&] { return file_->readAt(0, h, sizeof h); }) != sizeof h)
        damaged("cabeçalho truncado: " + path_.string());
    std::uint8_t version = h[dbf::kVersion];
    if (std::find(std::begin(dbf::kKnownVersions), std::end(dbf::kKnownVersions), version) == std::end(dbf::kKnownVersions))
        damaged("não é uma tabela dBase: " + path_.string());
    count_ = le(h + dbf::kRecordCount, 4);
    headerLen_ = le(h + dbf::kHeaderLength, 2);
    recLen_ = le(h + dbf::kRecordLength, 2);
    if (headerLen_ < dbf::kHeaderSize + dbf::kFieldSize + 1 || headerLen_ > size)
        damaged("tamanho de cabeçalho inválido: " + path_.string());
    header_.resize(headerLen_);
    if (io([&] { return file_->readAt(0, header_.data(), headerLen_); }) != headerLen_) damaged("cabeçalho truncado");
    // Field descriptors run up to the terminator, which must lie inside the header.
    std::size_t at = dbf::kHeaderSize;
    std::size_t offset = 1;
    while (true) {
        if (at >= headerLen_) damaged("descritores de campo além do cabeçalho: " + path_.string());
        if (header_[at] == dbf::kTerminator) break;
        if (at + dbf::kFieldSize > headerLen_) damaged("descritores de campo além do cabeçalho: " + path_.string());
        if (fields_.size() >= static_cast<std::size_t>(dbf::kMaxFields)) damaged("campos demais");
        const std::uint8_t* d = header_.data() + at;
        FieldInfo f;
        const char* n = reinterpret_cast<const char*>(d + dbf::kFieldName);
        f.name = upperName(std::string(n, strnlen(n, dbf::kFieldNameSize)));
        f.type = static_cast<char>(upperAscii(static_cast<char>(d[dbf::kFieldType])));
        f.width = d[dbf::kFieldWidth];
        f.decimals = d[dbf::kFieldDecimals];
        if (f.name.empty() || f.width == 0) damaged("descritor de campo inválido: " + path_.string());
        if (f.isNumber() && f.decimals >= f.width) damaged("decimais inválidos no campo " + f.name);
        fields_.push_back(f);
        offsets_.push_back(offset);
        offset += static_cast<std::size_t>(f.width);
        at += dbf::kFieldSize;
    }
    if (fields_.empty()) damaged("tabela sem campos: " + path_.string());
    if (offset != recLen_) damaged("tamanho de registro não confere: " + path_.string());
    std::uint64_t need = headerLen_ + std::uint64_t{count_} * recLen_;
    if (need > size) damaged("registros além do fim do arquivo: " + path_.string());
    records_.resize(std::size_t{count_} * recLen_);
    if (!records_.empty() && io([&] { return file_->readAt(headerLen_, records_.data(), records_.size()); }) != records_.size())
        damaged("registros truncados");
    for (std::uint32_t r = 1; r <= count_; ++r) {
        std::uint8_t flag = *recordAt(r);
        if (flag != dbf::kLiveRecord && flag != dbf::kDeletedRecord) damaged("marca de registro inválida: " + path_.string());
    }
    rec_ = count_ + 1;
    eof_ = bof_ = true;
}

void Dbf::loadIndex() {
    cdxDirty_ = false;
    auto file = io([&] { return files().open(cdxPath_, OpenMode::ReadWrite); });
    std::vector<cdx::TagImage> images = cdx::read(*file, [&](const std::string& expr) -> std::uint8_t {
        int fi = fieldIndex(text::trimmed(expr));
        return (fi >= 0 && fields_[static_cast<std::size_t>(fi)].isNumber()) ? 0 : ' ';
    });
    std::vector<Tag> tags;
    for (auto& im : images) {
        if (im.options & (cdx::kOptionFor | cdx::kOptionUnique) || im.descending)
            throw TableError(Failure::Unsupported, describe(Failure::Unsupported) + ": tag " + im.name + " com condição, única ou descendente");
        Tag t = makeTag(upperName(im.name), im.expression);
        if (t.keyLength != im.keyLength) damaged("tamanho de chave da tag " + im.name + " não confere com o campo");
        // Every record, deleted ones included, has exactly one key, and that key is the
        // record's own. A process killed between writing the table and writing its index
        // leaves them disagreeing; the tag is then rebuilt from the records, which hold
        // the truth, and written back with the next commit.
        bool agrees = im.keys.size() == count_;
        std::vector<bool> seen(std::size_t{count_} + 1, false);
        KeyList keys;
        keys.keys.reserve(im.keys.size() * t.keyLength);
        keys.recnos.reserve(im.keys.size());
        for (std::size_t i = 0; i < im.keys.size(); ++i) {
            std::uint32_t recno = im.keys.recnos[i];
            if (recno == 0 || recno > count_ || seen[recno]) {
                agrees = false;
                break;
            }
            seen[recno] = true;
            if (agrees && im.keys.key(i) != keyOf(t, recno)) agrees = false;
            keys.recnos.push_back(recno);
        }
        keys.keys = std::move(im.keys.bytes);
        if (!agrees) {
            keys = allKeys(t);
            cdxDirty_ = true;
        }
        // The keys go into our own order whatever order the file had them in.
        t.entries.assign(keys);
        tags.push_back(std::move(t));
    }
    tags_ = std::move(tags);
    cdxOpen_ = true;
    order_ = -1;
}

std::vector<std::uint8_t> Dbf::indexImage(const std::vector<Tag>& tags) const {
    std::vector<cdx::TagImage> images;
    for (const auto& t : tags) {
        cdx::TagImage im;
        im.name = t.name;
        im.expression = t.expression;
        im.keyLength = static_cast<std::uint16_t>(t.keyLength);
        im.options = cdx::kOptionCompact | cdx::kOptionCompound;
        im.pad = t.numeric ? 0 : ' ';
        im.keys.keyLength = t.keyLength;
        im.keys.bytes.reserve(t.entries.size() * t.keyLength);
        im.keys.recnos.reserve(t.entries.size());
        for (const auto e : t.entries) {
            t.entries.appendRaw(e.key, im.keys.bytes);
            im.keys.recnos.push_back(e.recno);
        }
        images.push_back(std::move(im));
    }
    return cdx::build(images);
}

// The index is written whole beside the old one and put in its place in one step, so a
// crash leaves either the old or the new file, never a half-written one.
void Dbf::writeIndex() {
    std::vector<std::uint8_t> bytes = indexImage(tags_);
    fs::path tmp = withSuffix(cdxPath_, ".tmp");
    io([&] {
        auto f = files().open(tmp, OpenMode::Replace);
        f->writeAt(0, bytes.data(), bytes.size());
        f->sync();
        f.reset();
        files().replace(tmp, cdxPath_);
    });
    cdxDirty_ = false;
}

// Pack builds the new index as "<index>.new" first and the new table as "<table>.new"
// last; then the index and the table are renamed into place. Whoever opens the table
// next (under its lock) finishes or undoes a pack that a crash interrupted:
//   "<table>.new" with "<index>.new": the renames had not begun; both new files go.
//   "<table>.new" alone: the index is in place already; the table follows it.
void Dbf::finishInterruptedPack() {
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

void Dbf::pack() {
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

}  // namespace

void setDefaultDriver(Driver d) { g_driver = d; }
Driver defaultDriver() { return g_driver; }

int WorkArea::requireField(std::string_view name) const {
    int i = fieldIndex(name);
    if (i < 0) usage("campo inexistente: " + std::string(name) + " na tabela " + alias());
    return i;
}

WorkArea& use(const fs::path& table, std::string_view alias, UseOptions options) {
    fs::path p = table;
    if (!p.has_extension()) p += ".dbf";
    p = resolveName(p);
    std::string a = alias.empty() ? upperName(p.stem().string()) : upperName(alias);
    for (auto& open : g_areas)
        if (equalsNoCase(open->alias(), a)) usage("apelido já em uso: " + a);
    if (!io([&] { return files().exists(p); }))
        throw TableError(Failure::Missing, describe(Failure::Missing) + ": " + p.string());
    auto area = std::make_unique<Dbf>(p, a);
    area->open(options.exclusive);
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

void setFileSystem(FileSystem* fs) { g_fs = fs; }

void createTable(const fs::path& table, const std::vector<FieldInfo>& fields, std::uint8_t codePage) {
    if (fields.empty() || fields.size() > static_cast<std::size_t>(dbf::kMaxFields)) usage("número de campos inválido");
    std::size_t headerLen = dbf::kHeaderSize + fields.size() * dbf::kFieldSize + 1;
    std::vector<std::uint8_t> h(headerLen, 0);
    h[dbf::kVersion] = dbf::kVersionDbase3;
    std::string d = todayStamp();
    h[dbf::kUpdateYear] = static_cast<std::uint8_t>(d[0]);
    h[dbf::kUpdateMonth] = static_cast<std::uint8_t>(d[1]);
    h[dbf::kUpdateDay] = static_cast<std::uint8_t>(d[2]);
    std::size_t recLen = 1;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldInfo& f = fields[i];
        std::string name = upperName(f.name);
        bool okWidth = f.type == 'C' ? (f.width >= 1 && f.width <= dbf::kMaxCharWidth)
                     : (f.type == 'N' || f.type == 'F') ? (f.width >= 1 && f.width <= dbf::kMaxNumberWidth && f.decimals >= 0 && f.decimals < f.width)
                     : f.type == 'D' ? f.width == 8 : f.type == 'L' ? f.width == 1 : false;
        if (name.empty() || name.size() > dbf::kFieldNameSize - 1 || !okWidth) usage("campo inválido: " + name);
        std::uint8_t* p = h.data() + dbf::kHeaderSize + i * dbf::kFieldSize;
        std::memcpy(p + dbf::kFieldName, name.data(), name.size());
        p[dbf::kFieldType] = static_cast<std::uint8_t>(f.type);
        p[dbf::kFieldWidth] = static_cast<std::uint8_t>(f.width);
        p[dbf::kFieldDecimals] = static_cast<std::uint8_t>(f.isNumber() ? f.decimals : 0);
        recLen += static_cast<std::size_t>(f.width);
    }
    if (recLen > 0xFFFF) usage("registro longo demais");
    putLe(h.data() + dbf::kHeaderLength, static_cast<std::uint32_t>(headerLen), 2);
    putLe(h.data() + dbf::kRecordLength, static_cast<std::uint32_t>(recLen), 2);
    h[dbf::kCodePage] = codePage;
    h[headerLen - 1] = dbf::kTerminator;
    h.push_back(dbf::kEndOfFile);
    io([&] {
        auto f = files().open(table, OpenMode::CreateNew);
        f->writeAt(0, h.data(), h.size());
        f->sync();
    });
}

}  // namespace korvalin::platform::table
