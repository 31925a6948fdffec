#pragma once
// Reading and writing whole compound index files. The engine keeps every tag's keys in
// memory and writes the file anew when the index changes.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/table/file_io.h"

namespace korvalin::platform::table::cdx {

// Keys of one length side by side, each with its record number.
struct KeyRun {
    std::size_t keyLength = 0;
    std::string bytes;
    std::vector<std::uint32_t> recnos;

    std::size_t size() const { return recnos.size(); }
    std::string_view key(std::size_t i) const { return std::string_view(bytes).substr(i * keyLength, keyLength); }
    void push(std::string_view key, std::uint32_t recno) {
        bytes.append(key);
        recnos.push_back(recno);
    }
};

// Keys handed to the writer in order: key(i) and recno(i) are asked for i = 0, 1, 2, ...,
// the same i perhaps more than once; the bytes key(i) views stay valid until the next call.
class KeySource {
public:
    virtual ~KeySource() = default;
    virtual std::size_t size() const = 0;
    virtual std::uint32_t largestRecno() const = 0;
    virtual std::string_view key(std::size_t i) = 0;
    virtual std::uint32_t recno(std::size_t i) = 0;
};

struct TagImage {
    std::string name;        // upper case, at most 10 characters
    std::string expression;  // key expression
    std::string forExpression;
    std::uint16_t keyLength = 0;
    std::uint8_t options = 0;  // header options as stored
    bool descending = false;
    std::uint8_t pad = ' ';    // the byte that trailing compression leaves out
    KeyRun keys;  // in the order the tree holds them
    // For writing, the keys can come from here instead of from `keys`, so that a tag held
    // elsewhere needs no second copy of all its keys.
    KeySource* source = nullptr;
    bool cutShort = false;  // the tree holds more keys than the reader's limit
};

// Reads every tag, in the order of their headers in the file (creation order). padFor
// gives the trailing byte of a tag's keys from its expression (blank for character
// keys). Any inconsistency (bad pointers, loops, counts that do not fit a node) throws
// TableError(Failure::Damaged); reading is bounded by the file's size. A tag stops being
// read once it holds more than keyLimit keys (a tag can hold no more keys than its
// table has records): it then holds keyLimit + 1 keys and is cutShort.
std::vector<TagImage> read(File& file, const std::function<std::uint8_t(const std::string&)>& padFor,
                           std::size_t keyLimit);

// Builds the bytes of a file holding these tags (keys already in order, from each tag's
// source where it has one).
std::vector<std::uint8_t> build(const std::vector<TagImage>& tags);

}  // namespace korvalin::platform::table::cdx
