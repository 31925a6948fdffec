// The tags of the table's structural index: their keys in memory, kept in step with the
// records, and the index file read, checked against the table, and written.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/cp1252_literal.h"
#include "platform/table/ascii_names.h"
#include "platform/table/cdx_file.h"
#include "platform/table/cdx_format.h"
#include "platform/table/dbf_area.h"
#include "platform/table/engine_failure.h"
#include "platform/table/file_names.h"
#include "platform/table/file_replace.h"

namespace korvalin::platform::table {

using namespace korvalin::literals;

namespace fs = std::filesystem;

static_assert(cdx::kMaxKeyLength <= std::tuple_size_v<KeyIndex::KeyBuffer>, "a tag's key must fit a key buffer");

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

Tag DbfArea::makeTag(const std::string& name, const std::string& expression) const {
    std::string e = text::trimmed(expression);
    int fi = fieldIndex(e);
    if (fi < 0) fail(Failure::Unsupported, joined("expressão de índice "_w, expression));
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
        fail(Failure::Unsupported, joined("chave do tipo "_w, std::string(1, f.type)));
    }
    if (t.keyLength > cdx::kMaxKeyLength) fail(Failure::Unsupported, "chave longa demais"_w);
    t.entries = KeyIndex(t.keyLength, t.numeric);
    return t;
}

std::string DbfArea::keyOf(const Tag& t, std::uint32_t r) const {
    const std::uint8_t* p = recordAt(r) + offsets_[static_cast<std::size_t>(t.field)];
    std::string_view raw(reinterpret_cast<const char*>(p), static_cast<std::size_t>(fields_[static_cast<std::size_t>(t.field)].width));
    if (t.numeric) return numericKey(text::numericValue(raw));
    return std::string(raw);
}

KeyList DbfArea::allKeys(const Tag& t) const {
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

void DbfArea::rekey(int i, const std::vector<std::string>& oldKeys) {
    for (std::size_t k = 0; k < tags_.size(); ++k) {
        Tag& t = tags_[k];
        if (t.field != i) continue;
        std::string nk = keyOf(t, rec_);
        if (nk == oldKeys[k]) continue;
        t.entries.erase(oldKeys[k], rec_);
        t.entries.insert(nk, rec_);
        cdxDirty_ = true;
        if (static_cast<int>(k) == order_) posKey_ = t.entries.weigh(nk);
    }
}

void DbfArea::createTag(std::string_view tagName, std::string_view keyExpression) {
    std::string name = upperName(tagName);
    if (name.empty() || name.size() > cdx::kTagNameLength) usage("nome de tag inválido: "_w, name);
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

void DbfArea::openIndex(const fs::path& indexFile) {
    fs::path p = io([&] { return resolveName(indexFile.has_extension() ? indexFile : withSuffix(indexFile, ".cdx")); });
    if (!io([&] { return files().exists(p); })) fail(Failure::Missing, nameOf(p));
    if (!equalsNoCase(p.filename().string(), cdxPath_.filename().string()) ||
        (p.parent_path() != cdxPath_.parent_path() && fs::absolute(p).parent_path() != fs::absolute(cdxPath_).parent_path()))
        fail(Failure::Unsupported, joined("índice não estrutural "_w, nameOf(p)));
    if (!cdxOpen_) {
        cdxPath_ = p;
        loadIndex();
    }
    // An index without a tag offers no order to control the table with.
    if (tags_.empty()) damaged("índice sem nenhuma tag: "_w, nameOf(p));
    if (order_ < 0) {
        order_ = 0;
        goTop();
    }
}

void DbfArea::setOrder(std::string_view tagName) {
    if (tagName.empty()) {
        order_ = -1;
        return;
    }
    for (std::size_t i = 0; i < tags_.size(); ++i)
        if (equalsNoCase(tags_[i].name, tagName)) {
            bool wasEof = eof_;
            order_ = static_cast<int>(i);
            if (!wasEof) posKey_ = tags_[i].entries.weigh(keyOf(tags_[i], rec_));
            return;
        }
    usage("tag inexistente: "_w, tagName);
}

std::string DbfArea::order() const { return order_ < 0 ? std::string() : tags_[order_].name; }

std::vector<TagInfo> DbfArea::tags() const {
    std::vector<TagInfo> r;
    for (const auto& t : tags_) r.push_back({t.name, t.expression});
    return r;
}

// Every record, deleted ones included, has exactly one key, and that key is the
// record's own, as long as the field. An index that disagrees (a process killed between
// writing the table and writing its index, an index made for a table whose field was
// another width) has its tag rebuilt from the records, which hold the truth, and
// written back with the next commit.
KeyList DbfArea::keysFromFile(const Tag& t, cdx::TagImage& im) {
    bool agrees = !im.cutShort && im.keyLength == t.keyLength && im.keys.size() == count_;
    std::vector<bool> seen(std::size_t{count_} + 1, false);
    for (std::size_t i = 0; agrees && i < im.keys.size(); ++i) {
        std::uint32_t recno = im.keys.recnos[i];
        agrees = recno != 0 && recno <= count_ && !seen[recno] && im.keys.key(i) == keyOf(t, recno);
        if (agrees) seen[recno] = true;
    }
    if (!agrees) {
        cdxDirty_ = true;
        return allKeys(t);
    }
    KeyList keys;
    keys.keys = std::move(im.keys.bytes);
    keys.recnos = std::move(im.keys.recnos);
    return keys;
}

void DbfArea::loadIndex() {
    cdxDirty_ = false;
    auto file = io([&] { return files().open(cdxPath_, OpenMode::ReadWrite); });
    std::vector<cdx::TagImage> images = io([&] {
        return cdx::read(*file, [&](const std::string& expr) -> std::uint8_t {
            int fi = fieldIndex(text::trimmed(expr));
            return (fi >= 0 && fields_[static_cast<std::size_t>(fi)].isNumber()) ? 0 : ' ';
        }, count_);
    });
    std::vector<Tag> tags;
    for (auto& im : images) {
        if (im.options & (cdx::kOptionFor | cdx::kOptionUnique) || im.descending)
            fail(Failure::Unsupported, joined("tag "_w, im.name, " com condição, única ou descendente"_w));
        Tag t = makeTag(upperName(im.name), im.expression);
        // The keys go into our own order whatever order the file had them in.
        t.entries.assign(keysFromFile(t, im));
        tags.push_back(std::move(t));
    }
    tags_ = std::move(tags);
    cdxOpen_ = true;
    order_ = -1;
}

namespace {

// A tag's keys for the writer, each turned back into its raw bytes as it is asked for.
class TagKeys final : public cdx::KeySource {
public:
    explicit TagKeys(const KeyIndex& entries) : entries_(entries), it_(entries.begin()) {}
    std::size_t size() const override { return entries_.size(); }
    std::uint32_t largestRecno() const override {
        std::uint32_t m = 0;
        for (const auto e : entries_) m = std::max(m, e.recno);
        return m;
    }
    std::string_view key(std::size_t i) override {
        moveTo(i);
        if (rawAt_ != i) {
            raw_.clear();
            entries_.appendRaw(it_->key, raw_);
            rawAt_ = i;
        }
        return raw_;
    }
    std::uint32_t recno(std::size_t i) override {
        moveTo(i);
        return it_->recno;
    }

private:
    void moveTo(std::size_t i) {
        if (i < at_) {
            it_ = entries_.begin();
            at_ = 0;
        }
        for (; at_ < i; ++at_) ++it_;
    }

    const KeyIndex& entries_;
    KeyIndex::const_iterator it_;
    std::size_t at_ = 0;
    std::size_t rawAt_ = SIZE_MAX;
    std::string raw_;
};

}  // namespace

std::vector<std::uint8_t> DbfArea::indexImage(const std::vector<Tag>& tags) const {
    std::vector<TagKeys> sources;
    sources.reserve(tags.size());  // the images point at them
    std::vector<cdx::TagImage> images;
    for (const auto& t : tags) {
        cdx::TagImage im;
        im.name = t.name;
        im.expression = t.expression;
        im.keyLength = static_cast<std::uint16_t>(t.keyLength);
        im.options = cdx::kOptionCompact | cdx::kOptionCompound;
        im.pad = t.numeric ? 0 : ' ';
        im.keys.keyLength = t.keyLength;
        im.source = &sources.emplace_back(t.entries);
        images.push_back(std::move(im));
    }
    return cdx::build(images);
}

// The index is written whole beside the old one and put in its place in one step, so a
// crash leaves either the old or the new file, never a half-written one (in place, where
// the folder allows no new file).
void DbfArea::writeIndex() {
    std::vector<std::uint8_t> bytes = indexImage(tags_);
    io([&] { replaceContent(files(), cdxPath_, bytes); });
    cdxDirty_ = false;
}

}  // namespace korvalin::platform::table
