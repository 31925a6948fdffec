#include "support/memory_file_system.h"

#include <algorithm>
#include <cstring>

#include "platform/table/table.h"

namespace korvalin::testing {

namespace table = platform::table;
using table::IoError;
using table::IoFailure;

namespace {

std::string key(const std::filesystem::path& p) {
    std::string s = p.lexically_normal().string();
    if (s.rfind("./", 0) == 0) s = s.substr(2);
    return s;
}

class MemoryFile final : public table::File {
public:
    MemoryFile(MemoryFileSystem& fs, std::shared_ptr<MemoryFileSystem::Bytes> data) : fs_(fs), data_(std::move(data)) {}
    ~MemoryFile() override {
        if (locked_) fs_.locked.erase(data_.get());
    }
    const MemoryFileSystem::Bytes* data() const { return data_.get(); }

    std::uint64_t size() override {
        fs_.step("size");
        return data_->size();
    }
    std::size_t readAt(std::uint64_t offset, void* out, std::size_t n) override {
        fs_.step("read");
        if (offset >= data_->size()) return 0;
        std::size_t k = std::min<std::size_t>(n, data_->size() - offset);
        std::memcpy(out, data_->data() + offset, k);
        fs_.bytesRead += k;
        return k;
    }
    void writeAt(std::uint64_t offset, const void* in, std::size_t n) override {
        try {
            fs_.step("write");
        } catch (const IoError&) {
            if (fs_.operations == fs_.failFrom) land(offset, in, std::min(n, fs_.tornBytes));
            throw;
        }
        fs_.writeSizes[fs_.operations] = n;
        land(offset, in, n);
    }
    void truncate(std::uint64_t size) override {
        fs_.step("truncate");
        data_->resize(size);
    }
    void sync() override { fs_.step("sync"); }
    void lockExclusive() override {
        fs_.step("lock");
        if (locked_) return;
        if (fs_.locked.count(data_.get())) throw IoError{IoFailure::InUse, "locked"};
        fs_.locked.insert(data_.get());
        locked_ = true;
    }

private:
    void land(std::uint64_t offset, const void* in, std::size_t n) {
        if (n == 0) return;
        if (data_->size() < offset + n) data_->resize(offset + n, 0);
        std::memcpy(data_->data() + offset, in, n);
    }

    MemoryFileSystem& fs_;
    std::shared_ptr<MemoryFileSystem::Bytes> data_;
    bool locked_ = false;
};

}  // namespace

MemoryFileSystem::MemoryFileSystem() { table::setFileSystem(this); }
MemoryFileSystem::~MemoryFileSystem() {
    table::closeAll();
    table::setFileSystem(nullptr);
}

void MemoryFileSystem::step(const char* what) {
    ++operations;
    if (failFrom > 0 && operations >= failFrom) throw IoError{failureKind, std::string("injected failure at ") + what};
}

void MemoryFileSystem::put(const std::string& name, Bytes bytes) {
    files_[key(name)] = std::make_shared<Bytes>(std::move(bytes));
}
void MemoryFileSystem::put(const std::string& name, const std::string& bytes) { put(name, Bytes(bytes.begin(), bytes.end())); }
bool MemoryFileSystem::has(const std::string& name) const { return files_.count(key(name)) > 0; }
MemoryFileSystem::Bytes MemoryFileSystem::get(const std::string& name) const {
    auto it = files_.find(key(name));
    return it == files_.end() ? Bytes{} : *it->second;
}
std::vector<std::string> MemoryFileSystem::names() const {
    std::vector<std::string> r;
    for (const auto& [k, v] : files_) r.push_back(k);
    for (const auto& [k, v] : links_) r.push_back(k);
    std::sort(r.begin(), r.end());
    return r;
}

void MemoryFileSystem::link(const std::string& name, const std::string& target) {
    std::filesystem::path t(target);
    links_[key(name)] = key(t.is_absolute() ? t : std::filesystem::path(name).parent_path() / t);
}

bool MemoryFileSystem::isLink(const std::string& name) const { return links_.count(key(name)) > 0; }

std::string MemoryFileSystem::follow(const std::filesystem::path& p) const {
    std::string k = key(p);
    for (int hops = 0; hops < 40; ++hops) {
        auto it = links_.find(k);
        if (it == links_.end()) break;
        k = it->second;
    }
    return k;
}

void MemoryFileSystem::mayChange(const std::filesystem::path& p) const {
    std::string folder = key(std::filesystem::path(key(p)).parent_path());
    if (unwritableFolders.count(folder)) throw IoError{IoFailure::AccessDenied, "folder refuses changes: " + key(p)};
}

std::unique_ptr<table::File> MemoryFileSystem::open(const std::filesystem::path& p, table::OpenMode mode) {
    step("open");
    if (mode == table::OpenMode::ReadWrite) {
        auto it = files_.find(follow(p));
        if (it == files_.end()) throw IoError{IoFailure::Missing, "missing " + key(p)};
        return std::make_unique<MemoryFile>(*this, it->second);
    }
    if (files_.count(key(p)) || links_.count(key(p))) throw IoError{IoFailure::Other, "exists " + key(p)};
    mayChange(p);
    auto data = std::make_shared<Bytes>();
    files_[key(p)] = data;
    return std::make_unique<MemoryFile>(*this, data);
}

bool MemoryFileSystem::exists(const std::filesystem::path& p) {
    step("exists");
    return files_.count(follow(p)) > 0;
}

std::filesystem::path MemoryFileSystem::resolve(const std::filesystem::path& p) {
    step("resolve");
    return follow(p);
}

std::unique_ptr<table::File> MemoryFileSystem::createLike(const std::filesystem::path& p, const std::filesystem::path&) {
    step("create");
    mayChange(p);
    links_.erase(key(p));
    auto data = std::make_shared<Bytes>();
    files_[key(p)] = data;
    return std::make_unique<MemoryFile>(*this, data);
}

void MemoryFileSystem::replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    step("rename");
    auto it = files_.find(key(from));
    if (it == files_.end()) throw IoError{IoFailure::Missing, "missing " + key(from)};
    mayChange(from);
    mayChange(to);
    auto data = it->second;
    files_.erase(it);
    links_.erase(key(to));
    files_[key(to)] = data;
}

void MemoryFileSystem::remove(const std::filesystem::path& p) {
    step("remove");
    if (!files_.count(key(p)) && !links_.count(key(p))) return;
    mayChange(p);
    files_.erase(key(p));
    links_.erase(key(p));
}

std::vector<std::string> MemoryFileSystem::list(const std::filesystem::path& folder) {
    step("list");
    std::vector<std::string> r;
    std::string f = key(folder);
    for (const auto& k : names()) {
        std::filesystem::path kp(k);
        if (key(kp.parent_path()) == f) r.push_back(kp.filename().string());
    }
    return r;
}

bool MemoryFileSystem::stillNames(table::File& f, const std::filesystem::path& p) {
    step("stat");
    auto it = files_.find(follow(p));
    return it != files_.end() && it->second.get() == static_cast<MemoryFile&>(f).data();
}

}  // namespace korvalin::testing
