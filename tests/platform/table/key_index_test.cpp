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

// Every look-up against a sorted model, for keys of several shapes: short ones, numeric
// ones, and long ones whose first sixteen bytes are mostly equal (so that the index's
// sixteen-byte heads tie and the whole keys decide), across a build, block splits and
// emptied blocks. Look-ups go by raw key, by weighed key, and with the records' places
// given, and must agree.
struct KeyShape {
    const char* name;
    std::size_t length;
    bool numeric;
    std::string prefix;  // every key begins with it
};

void PrintTo(const KeyShape& shape, std::ostream* os) { *os << shape.name; }

class KeyIndexLookUp : public ::testing::TestWithParam<KeyShape> {};

TEST_P(KeyIndexLookUp, FindsTheFirstEntryNotBefore) {
    const KeyShape& shape = GetParam();
    KeyIndex idx(shape.length, shape.numeric);
    std::mt19937 rng(7);
    const char alphabet[] = "aAbB\xC7\xE7 Z\x01\xFF";
    auto randomKey = [&] {
        std::string k = shape.prefix;
        while (k.size() < shape.length) k += alphabet[rng() % 10];
        // A blank-padded tail now and then, as names shorter than the field have.
        if (!shape.numeric && rng() % 3 == 0) k.resize(shape.prefix.size() + 2);
        return k;
    };
    std::vector<std::pair<std::string, std::uint32_t>> model;  // raw keys, padded
    auto padded = [&](std::string k) {
        k.resize(shape.length, shape.numeric ? '\0' : ' ');
        return k;
    };
    KeyList list;
    for (std::uint32_t r = 1; r <= 2000; ++r) {
        std::string k = padded(randomKey());
        list.keys += k;
        list.recnos.push_back(r);
        model.push_back({k, r});
    }
    idx.assign(list);
    for (std::uint32_t r = 2001; r <= 5000; ++r) {
        if (rng() % 2 == 0) {
            std::size_t at = rng() % model.size();
            ASSERT_TRUE(idx.erase(model[at].first, model[at].second));
            model.erase(model.begin() + static_cast<long>(at));
        } else {
            std::string k = padded(randomKey());
            idx.insert(k, r);
            model.push_back({k, r});
        }
    }
    // Character keys in the letter-table order, numeric ones by their bytes.
    auto before = [&](const std::pair<std::string, std::uint32_t>& a, const std::pair<std::string, std::uint32_t>& b) {
        int c = shape.numeric ? a.first.compare(b.first) : text::compare(a.first, b.first);
        return c != 0 ? c < 0 : a.second < b.second;
    };
    std::sort(model.begin(), model.end(), before);
    // Records as the table holds them, so that the places point at real memory.
    std::vector<unsigned char> records(5000 * 4, ' ');
    const RecordPlaces places{records.data(), 4};
    for (int probe = 0; probe < 3000; ++probe) {
        std::pair<std::string, std::uint32_t> q;
        if (probe % 2 == 0 && !model.empty()) q = model[rng() % model.size()];
        else q = {padded(randomKey()), static_cast<std::uint32_t>(rng() % 5000)};
        if (probe % 3 == 0) q.second = 0;
        auto want = std::lower_bound(model.begin(), model.end(), q, before);
        KeyIndex::KeyBuffer buffer;
        std::string_view w = idx.weighInto(q.first, buffer);
        for (auto it : {idx.lower_bound(q.first, q.second), idx.lowerBoundWeighed(w, q.second),
                        idx.lowerBoundWeighed(w, q.second, places)}) {
            if (want == model.end()) {
                ASSERT_TRUE(it == idx.end()) << shape.name << " probe " << probe;
            } else {
                ASSERT_FALSE(it == idx.end()) << shape.name << " probe " << probe;
                ASSERT_EQ(idx.raw(it->key), want->first) << shape.name << " probe " << probe;
                ASSERT_EQ(it->recno, want->second) << shape.name << " probe " << probe;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, KeyIndexLookUp,
                         ::testing::Values(KeyShape{"short", 3, false, ""}, KeyShape{"numeric", 8, true, ""},
                                           KeyShape{"long", 40, false, "BALANCA ELETRONIC"},
                                           KeyShape{"twenty", 20, false, "MODELO "}),
                         [](const auto& info) { return std::string(info.param.name); });

// A weighed key is the raw key cut or padded to the key's length, each byte weighed.
TEST(KeyIndex, WeighingCutsAndPads) {
    KeyIndex chars(5, false), numbers(4, true);
    EXPECT_EQ(chars.weigh("ab"), chars.weigh("ab   "));
    EXPECT_EQ(chars.weigh("abcdefg"), chars.weigh("abcde"));
    EXPECT_EQ(chars.raw(chars.weigh("ab")), "ab   ");
    EXPECT_EQ(numbers.weigh(std::string("\x80\x01", 2)), std::string("\x80\x01\0\0", 4));
    KeyIndex::KeyBuffer buffer;
    EXPECT_EQ(chars.weighInto("\xC7x", buffer), chars.weigh("\xC7x"));
}

}  // namespace
}  // namespace korvalin::platform::table
