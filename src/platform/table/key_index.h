#pragma once
// The keys of one tag in memory, in order: a list of sorted blocks whose keys lie side
// by side, so that a seek touches a few contiguous blocks instead of a node per key.
// Equal keys are ordered by record number.
//
// Character keys are held as sort weights: each byte is replaced by its place in the
// code page 850 letter order (text::rank; bytes without a rank keep their value and come
// first), a one-to-one mapping under which plain byte comparison gives text::compare's
// order. Numeric keys are already byte-ordered and are held as they are. The iterator's
// keys are weights; raw() gives the stored bytes back.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin::platform::table {

// Keys of equal length side by side, with the record number of each.
struct KeyList {
    std::string keys;
    std::vector<std::uint32_t> recnos;
};

// Where the records that entries name lie in memory: record r at first + (r - 1) *
// stride. A seek that is given it asks for the last few candidates' records while it
// narrows down to one, so that the caller's look at the record finds it at hand.
struct RecordPlaces {
    const unsigned char* first = nullptr;
    std::size_t stride = 0;
};

class KeyIndex {
public:
    struct View {
        std::string_view key;
        std::uint32_t recno;
    };

    class const_iterator {
    public:
        const_iterator() = default;
        View operator*() const { return owner_->at(block_, i_); }
        struct Arrow {
            View v;
            const View* operator->() const { return &v; }
        };
        Arrow operator->() const { return {**this}; }
        const_iterator& operator++();
        const_iterator& operator--();
        bool operator==(const const_iterator& o) const { return block_ == o.block_ && i_ == o.i_; }

    private:
        friend class KeyIndex;
        const_iterator(const KeyIndex* o, std::size_t b, std::size_t i) : owner_(o), block_(b), i_(i) {}
        const KeyIndex* owner_ = nullptr;
        std::size_t block_ = 0, i_ = 0;
    };

    // Room for the weights of the longest key a tag can have.
    using KeyBuffer = std::array<char, 256>;

    KeyIndex() = default;
    // A key longer than a KeyBuffer holds is refused (std::length_error).
    KeyIndex(std::size_t keyLength, bool numeric);

    // Replaces the content with these raw keys, in any order. The list is weighed and
    // sorted where it lies, so a caller that is done with it hands it over.
    void assign(KeyList list);
    void insert(std::string_view key, std::uint32_t recno);
    // False when the entry is not there.
    bool erase(std::string_view key, std::uint32_t recno);
    // The first entry not before (key, recno).
    const_iterator lower_bound(std::string_view key, std::uint32_t recno) const;
    // The same for a key already weighed (weighInto), keyLength bytes.
    const_iterator lowerBoundWeighed(std::string_view weights, std::uint32_t recno, RecordPlaces places = {}) const;

    const_iterator begin() const { return {this, 0, 0}; }
    const_iterator end() const { return {this, blocks_.size(), 0}; }
    std::size_t size() const { return size_; }
    // Raw key bytes to weights and back. A raw key is cut or padded to the key length
    // first (blanks for character keys, zeros for numeric ones).
    std::string weigh(std::string_view raw) const;
    // The weights in `out`, which the result views; no allocation.
    std::string_view weighInto(std::string_view raw, KeyBuffer& out) const;
    std::string raw(std::string_view weights) const;
    void appendRaw(std::string_view weights, std::string& out) const;

private:
    struct Block {
        std::string keys;  // count() keys of keyLength_ bytes each
        std::vector<std::uint32_t> recnos;
        std::size_t count() const { return recnos.size(); }
    };
    View at(std::size_t b, std::size_t i) const {
        const Block& bl = blocks_[b];
        return {std::string_view(bl.keys).substr(i * keyLength_, keyLength_), bl.recnos[i]};
    }
    bool less(const char* ka, std::uint32_t ra, const char* kb, std::uint32_t rb) const;
    // Block and place of the first entry not before (weights, recno); block == size at the end.
    std::pair<std::size_t, std::size_t> find(const char* key, std::uint32_t recno, RecordPlaces places = {}) const;

    std::size_t keyLength_ = 0;
    bool numeric_ = false;
    // The last entry of every block, side by side: the block search stays in this small
    // array instead of touching a block per step. Beside each fence key its first
    // sixteen bytes as two big-endian numbers (zeros past a shorter key), which
    // compare as the bytes do.
    using Head = std::pair<std::uint64_t, std::uint64_t>;
    Head headOf(const char* weights) const;
    void setFence(std::size_t b);
    std::vector<Block> blocks_;
    std::string fenceKeys_;
    std::vector<std::uint32_t> fenceRecnos_;
    std::vector<Head> fenceHeads_;
    std::size_t size_ = 0;
};

}  // namespace korvalin::platform::table
