#include "platform/table/key_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/text.h"

namespace korvalin::platform::table {
namespace {

// The index compares weights byte by byte; that must be the letter-table order itself.
TEST(KeyIndex, WeightOrderIsTheLetterTableOrder) {
    KeyIndex idx(1, false);
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            std::string x(1, static_cast<char>(a)), y(1, static_cast<char>(b));
            int want = text::compare(x, y);
            int got = idx.weigh(x).compare(idx.weigh(y));
            ASSERT_EQ(want < 0, got < 0) << a << " " << b;
            ASSERT_EQ(want == 0, got == 0) << a << " " << b;
        }
    for (int a = 0; a < 256; ++a) ASSERT_EQ(idx.raw(idx.weigh(std::string(1, static_cast<char>(a)))), std::string(1, static_cast<char>(a)));
}

// Inserts, erases and a bulk build against a sorted model, across block splits.
TEST(KeyIndex, StaysInOrderThroughInsertsAndErases) {
    KeyIndex idx(3, false);
    std::vector<std::pair<std::string, std::uint32_t>> model;
    std::mt19937 rng(3);
    const char alphabet[] = "aAbB\xC7\xE7 Z";
    auto randomKey = [&] {
        std::string k;
        for (int i = 0; i < 3; ++i) k += alphabet[rng() % 8];
        return k;
    };
    KeyList list;
    for (std::uint32_t r = 1; r <= 3000; ++r) {
        std::string k = randomKey();
        list.keys += k;
        list.recnos.push_back(r);
        model.push_back({k, r});
    }
    idx.assign(list);
    for (std::uint32_t r = 3001; r <= 6000; ++r) {
        if (rng() % 3 == 0 && !model.empty()) {
            std::size_t at = rng() % model.size();
            ASSERT_TRUE(idx.erase(model[at].first, model[at].second));
            model.erase(model.begin() + static_cast<long>(at));
        } else {
            std::string k = randomKey();
            idx.insert(k, r);
            model.push_back({k, r});
        }
    }
    std::sort(model.begin(), model.end(), [](const auto& a, const auto& b) {
        int c = text::compare(a.first, b.first);
        return c != 0 ? c < 0 : a.second < b.second;
    });
    ASSERT_EQ(idx.size(), model.size());
    std::size_t i = 0;
    for (auto e : idx) {
        ASSERT_EQ(idx.raw(e.key), model[i].first);
        ASSERT_EQ(e.recno, model[i].second);
        ++i;
    }
    auto it = idx.end();
    for (std::size_t j = model.size(); j-- > 0;) ASSERT_EQ((*--it).recno, model[j].second);
    EXPECT_FALSE(idx.erase("zzz", 1));
}

}  // namespace
}  // namespace korvalin::platform::table
