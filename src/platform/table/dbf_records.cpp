// The table file: opening it, its header and field descriptors, its records, and
// reading and writing the fields of the current record.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/cp1252_literal.h"
#include "platform/table/ascii_names.h"
#include "platform/table/dbf_area.h"
#include "platform/table/engine_failure.h"
#include "platform/table/file_names.h"
#include "platform/table/little_endian.h"

namespace korvalin::platform::table {

using namespace korvalin::literals;

namespace fs = std::filesystem;

std::string todayStamp() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return std::string{static_cast<char>(tm.tm_year % 256), static_cast<char>(tm.tm_mon + 1),
                       static_cast<char>(tm.tm_mday)};
}

void DbfArea::open(const UseOptions& options) {
    bool exclusive = options.exclusive;
    FileSystem& f = files();
    // A lock taken on a file that a packing process has just replaced holds nothing:
    // open again until the lock is on the file the name stands for.
    for (int attempt = 0;; ++attempt) {
        file_ = io([&] { return f.open(path_, OpenMode::ReadWrite); });
        if (!exclusive) break;
        io([&] { file_->lockExclusive(); });
        if (io([&] { return f.stillNames(*file_, path_); })) break;
        if (attempt > 8) fail(Failure::InUse, nameOf(path_));
    }
    finishInterruptedPack();
    load();
    if (options.checkFields)
        if (std::optional<std::string> fault = options.checkFields(*this)) throw TableError(Failure::Unsupported, *fault);
    cdxPath_ = io([&] { return structuralIndexFor(path_); });
    if (io([&] { return f.exists(cdxPath_); })) loadIndex();
}

void DbfArea::close() noexcept {
    try {
        commit();
    } catch (...) {
    }
    file_.reset();
}

void DbfArea::load() {
    std::uint64_t size = io([&] { return file_->size(); });
    std::uint8_t h[dbf::kHeaderSize];
    if (size < dbf::kHeaderSize || io([&] { return file_->readAt(0, h, sizeof h); }) != sizeof h)
        damaged("cabeçalho truncado: "_w, nameOf(path_));
    std::uint8_t version = h[dbf::kVersion];
    if (std::find(std::begin(dbf::kKnownVersions), std::end(dbf::kKnownVersions), version) == std::end(dbf::kKnownVersions))
        damaged("não é uma tabela dBase: "_w, nameOf(path_));
    count_ = le(h + dbf::kRecordCount, 4);
    headerLen_ = le(h + dbf::kHeaderLength, 2);
    recLen_ = le(h + dbf::kRecordLength, 2);
    if (headerLen_ < dbf::kHeaderSize + dbf::kFieldSize + 1 || headerLen_ > size)
        damaged("tamanho de cabeçalho inválido: "_w, nameOf(path_));
    header_.resize(headerLen_);
    if (io([&] { return file_->readAt(0, header_.data(), headerLen_); }) != headerLen_) damaged("cabeçalho truncado"_w);
    // Field descriptors run up to the terminator, which must lie inside the header.
    std::size_t at = dbf::kHeaderSize;
    std::size_t offset = 1;
    while (true) {
        if (at >= headerLen_) damaged("descritores de campo além do cabeçalho: "_w, nameOf(path_));
        if (header_[at] == dbf::kTerminator) break;
        if (at + dbf::kFieldSize > headerLen_) damaged("descritores de campo além do cabeçalho: "_w, nameOf(path_));
        if (fields_.size() >= static_cast<std::size_t>(dbf::kMaxFields)) damaged("campos demais"_w);
        const std::uint8_t* d = header_.data() + at;
        FieldInfo f;
        const char* n = reinterpret_cast<const char*>(d + dbf::kFieldName);
        f.name = upperName(std::string(n, strnlen(n, dbf::kFieldNameSize)));
        f.type = static_cast<char>(upperAscii(static_cast<char>(d[dbf::kFieldType])));
        f.width = d[dbf::kFieldWidth];
        f.decimals = d[dbf::kFieldDecimals];
        if (f.name.empty() || f.width == 0) damaged("descritor de campo inválido: "_w, nameOf(path_));
        if (f.isNumber() && f.decimals >= f.width) damaged("decimais inválidos no campo "_w, f.name);
        fields_.push_back(f);
        offsets_.push_back(offset);
        offset += static_cast<std::size_t>(f.width);
        at += dbf::kFieldSize;
    }
    if (fields_.empty()) damaged("tabela sem campos: "_w, nameOf(path_));
    // The records begin right after the terminator (and a Visual FoxPro table's
    // backlink): a header length that says otherwise would read every field shifted.
    if (headerLen_ != at + 1 + dbf::backlinkSize(version))
        damaged("tamanho de cabeçalho não confere com os campos: "_w, nameOf(path_));
    if (offset != recLen_) damaged("tamanho de registro não confere: "_w, nameOf(path_));
    std::uint64_t need = headerLen_ + std::uint64_t{count_} * recLen_;
    if (need > size) damaged("registros além do fim do arquivo: "_w, nameOf(path_));
    records_.resize(std::size_t{count_} * recLen_);
    if (!records_.empty() && io([&] { return file_->readAt(headerLen_, records_.data(), records_.size()); }) != records_.size())
        damaged("registros truncados"_w);
    for (std::uint32_t r = 1; r <= count_; ++r) {
        std::uint8_t flag = *recordAt(r);
        if (flag != dbf::kLiveRecord && flag != dbf::kDeletedRecord) damaged("marca de registro inválida: "_w, nameOf(path_));
    }
    inFile_ = count_;
    rec_ = count_ + 1;
    eof_ = bof_ = true;
}

const FieldInfo& DbfArea::field(int i) const {
    checkField(i);
    return fields_[static_cast<std::size_t>(i)];
}

int DbfArea::fieldIndex(std::string_view name) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (equalsNoCase(fields_[i].name, name)) return static_cast<int>(i);
    return -1;
}

void DbfArea::checkField(int i) const {
    if (i < 0 || i >= fieldCount()) usage("campo inexistente na tabela "_w, alias_);
}

std::string_view DbfArea::fieldBytes(int i) const {
    const std::uint8_t* p = recordAt(rec_) + offsets_[static_cast<std::size_t>(i)];
    return {reinterpret_cast<const char*>(p), static_cast<std::size_t>(fields_[static_cast<std::size_t>(i)].width)};
}

text::Number DbfArea::number(int i) const {
    const FieldInfo& f = field(i);
    if (!f.isNumber()) usage("campo não numérico: "_w, f.name);
    if (eof_) return text::Number(0, f.width, f.decimals);
    return text::Number(text::numericValue(fieldBytes(i)), f.width, f.decimals);
}

std::string DbfArea::text(int i) const {
    const FieldInfo& f = field(i);
    if (eof_) return std::string(static_cast<std::size_t>(f.width), ' ');
    return std::string(fieldBytes(i));
}

void DbfArea::write(int i, std::string_view value) {
    const FieldInfo& f = field(i);
    if (f.isNumber()) return write(i, text::numericValue(value));
    if (f.type != 'C' && f.type != 'D' && f.type != 'L') usage("campo não gravável: "_w, f.name);
    std::string v(value.substr(0, static_cast<std::size_t>(f.width)));
    v.resize(static_cast<std::size_t>(f.width), ' ');
    store(i, v);
}

void DbfArea::write(int i, double value) {
    const FieldInfo& f = field(i);
    if (!f.isNumber()) usage("campo não numérico: "_w, f.name);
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

void DbfArea::store(int i, const std::string& v) {
    if (eof_) usage("gravação no fim da tabela "_w, alias_);
    std::vector<std::string> oldKeys;
    for (auto& t : tags_) oldKeys.push_back(t.field == i ? keyOf(t, rec_) : std::string());
    std::uint8_t* p = recordAt(rec_) + offsets_[static_cast<std::size_t>(i)];
    std::memcpy(p, v.data(), v.size());
    if (rec_ <= inFile_)
        io([&] { file_->writeAt(headerLen_ + std::uint64_t{rec_ - 1} * recLen_ + offsets_[static_cast<std::size_t>(i)], p, v.size()); });
    touch();
    rekey(i, oldKeys);
}

void DbfArea::appendBlank() {
    if (count_ == 0xFFFFFFFE) usage("tabela cheia"_w);
    // The new record stays in memory, its fields filled there, until the commit writes
    // it whole (writeAppended): a crash before that leaves no trace of it, never a
    // record with only some of its fields.
    records_.resize(records_.size() + recLen_, ' ');
    std::uint32_t r = ++count_;
    touch();
    for (auto& t : tags_) t.entries.insert(keyOf(t, r), r);
    if (!tags_.empty()) cdxDirty_ = true;
    bof_ = found_ = false;
    place(r);
}

bool DbfArea::lockRecord() {
    if (eof_) return false;
    locks_.insert(rec_);
    return true;
}

void DbfArea::unlock() {
    locks_.clear();
    if (cdxDirty_) writeIndex();
}

void DbfArea::markDeleted() {
    if (eof_) return;
    std::uint8_t* p = recordAt(rec_);
    if (*p == dbf::kDeletedRecord) return;
    *p = dbf::kDeletedRecord;
    if (rec_ <= inFile_) io([&] { file_->writeAt(headerLen_ + std::uint64_t{rec_ - 1} * recLen_, p, 1); });
    touch();
}

void DbfArea::commit() {
    if (changed_) {
        writeAppended();
        writeHeader();
        io([&] { file_->sync(); });
        changed_ = false;
    }
    if (cdxDirty_) writeIndex();
}

void DbfArea::touch() {
    changed_ = true;
    std::string d = todayStamp();
    header_[dbf::kUpdateYear] = static_cast<std::uint8_t>(d[0]);
    header_[dbf::kUpdateMonth] = static_cast<std::uint8_t>(d[1]);
    header_[dbf::kUpdateDay] = static_cast<std::uint8_t>(d[2]);
}

void DbfArea::writeHeader() {
    putLe(header_.data() + dbf::kRecordCount, inFile_, 4);
    io([&] { file_->writeAt(0, header_.data(), dbf::kHeaderSize); });
}

// The records appended since the last commit, with the end mark, in one write; they are
// durable before the header's count takes them in, so a crash leaves the table as it was
// or with every one of them whole.
void DbfArea::writeAppended() {
    if (inFile_ == count_) return;
    std::vector<std::uint8_t> out(records_.begin() + static_cast<std::ptrdiff_t>(std::size_t{inFile_} * recLen_), records_.end());
    out.push_back(dbf::kEndOfFile);
    io([&] {
        file_->writeAt(headerLen_ + std::uint64_t{inFile_} * recLen_, out.data(), out.size());
        file_->sync();
    });
    inFile_ = count_;
}

void createTable(const fs::path& table, const std::vector<FieldInfo>& fields, std::uint8_t codePage) {
    if (fields.empty() || fields.size() > static_cast<std::size_t>(dbf::kMaxFields)) usage("número de campos inválido"_w);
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
        if (name.empty() || name.size() > dbf::kFieldNameSize - 1 || !okWidth) usage("campo inválido: "_w, name);
        std::uint8_t* p = h.data() + dbf::kHeaderSize + i * dbf::kFieldSize;
        std::memcpy(p + dbf::kFieldName, name.data(), name.size());
        p[dbf::kFieldType] = static_cast<std::uint8_t>(f.type);
        p[dbf::kFieldWidth] = static_cast<std::uint8_t>(f.width);
        p[dbf::kFieldDecimals] = static_cast<std::uint8_t>(f.isNumber() ? f.decimals : 0);
        recLen += static_cast<std::size_t>(f.width);
    }
    if (recLen > 0xFFFF) usage("registro longo demais"_w);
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
