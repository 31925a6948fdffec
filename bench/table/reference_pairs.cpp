#include "reference_pairs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/text.h"

namespace bench {

namespace table = korvalin::platform::table;
namespace text = korvalin::text;

namespace {

bool entryLess(const SortReference::Entry& a, const SortReference::Entry& b) {
    int c = std::memcmp(a.key.data(), b.key.data(), SortReference::kKeyLength);
    return c != 0 ? c < 0 : a.recno < b.recno;
}

double seconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> r;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) r.push_back(b[i] > 0 ? a[i] / b[i] : 0);
    return r;
}

}  // namespace

SortReference::SortReference(table::WorkArea& t, std::string_view field, std::filesystem::path file)
    : file_(std::move(file)) {
    std::vector<int> ranked;
    for (int b = 0; b < 256; ++b) {
        if (text::rank(static_cast<unsigned char>(b))) ranked.push_back(b);
        else weight_[b] = static_cast<unsigned char>(b);
    }
    std::sort(ranked.begin(), ranked.end(), [](int a, int b) {
        return *text::rank(static_cast<unsigned char>(a)) < *text::rank(static_cast<unsigned char>(b));
    });
    int next = 256 - static_cast<int>(ranked.size());
    for (int b : ranked) weight_[b] = static_cast<unsigned char>(next++);

    if (t.field(t.fieldIndex(field)).width != static_cast<int>(kKeyLength)) std::abort();
    pristine_.reserve(t.recordCount());
    for (std::uint32_t r = 1; r <= t.recordCount(); ++r) {
        t.goTo(r);
        pristine_.push_back({weighed(t.text(field)), r});
    }
    working_ = pristine_;
}

SortReference::Key SortReference::weighed(std::string_view raw) const {
    Key k;
    k.fill(weight_[' ']);
    for (std::size_t i = 0; i < raw.size() && i < kKeyLength; ++i) k[i] = weight_[static_cast<unsigned char>(raw[i])];
    return k;
}

void SortReference::reset() { std::copy(pristine_.begin(), pristine_.end(), working_.begin()); }

void SortReference::sortOnly() {
    reset();
    std::sort(working_.begin(), working_.end(), entryLess);
}

void SortReference::run() {
    std::sort(working_.begin(), working_.end(), entryLess);
    int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) std::abort();
    const char* p = reinterpret_cast<const char*>(working_.data());
    std::size_t left = working_.size() * sizeof(Entry);
    while (left > 0) {
        ssize_t w = ::write(fd, p, left);
        if (w <= 0) std::abort();
        p += w;
        left -= static_cast<std::size_t>(w);
    }
    if (::fsync(fd) != 0) std::abort();
    ::close(fd);
}

std::vector<SortReference::Key> SortReference::queries(const std::vector<std::string>& keys) const {
    std::vector<Key> out;
    out.reserve(keys.size());
    for (const auto& k : keys) out.push_back(weighed(k));
    return out;
}

std::size_t SortReference::lookUp(const std::vector<Key>& keys) const {
    std::size_t found = 0;
    for (const Key& k : keys) {
        auto it = std::lower_bound(working_.begin(), working_.end(), k, [](const Entry& e, const Key& key) {
            return std::memcmp(e.key.data(), key.data(), kKeyLength) < 0;
        });
        found += it != working_.end() && std::memcmp(it->key.data(), k.data(), kKeyLength) == 0;
    }
    return found;
}

bool SortReference::sameOrderAs(const table::WorkArea& t) const {
    std::vector<std::uint32_t> order = t.visibleRecords();
    if (order.size() != working_.size()) return false;
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i] != working_[i].recno) return false;
    return true;
}

PairTimes::Clock PairTimes::now() { return {seconds(CLOCK_THREAD_CPUTIME_ID), seconds(CLOCK_MONOTONIC)}; }

void PairTimes::report(benchmark::State& state) const {
    state.counters["engine_cpu_ms"] = median(engine_.cpu) * 1e3;
    state.counters["reference_cpu_ms"] = median(bare_.cpu) * 1e3;
    state.counters["ratio_cpu"] = median(ratios(engine_.cpu, bare_.cpu));
    state.counters["engine_wall_ms"] = median(engine_.wall) * 1e3;
    state.counters["reference_wall_ms"] = median(bare_.wall) * 1e3;
    state.counters["ratio_wall"] = median(ratios(engine_.wall, bare_.wall));
}

}  // namespace bench
