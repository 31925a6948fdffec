#pragma once
// A block of memory handed to code we do not control (a vendor library) to write into.
//
// The block ends exactly where an inaccessible page begins, and another inaccessible page
// lies before the page that holds it, so a library that writes past the room it was
// given, or below it, stops the program at once instead of silently overwriting whatever
// would lie beside the block. Between the lower guard and the block lies only unused
// room of the block's own page.

#include <cstddef>
#include <string_view>

namespace korvalin::platform {

class GuardedBuffer {
public:
    // size bytes, at most one page. Throws std::bad_alloc when the memory cannot be had.
    explicit GuardedBuffer(std::size_t size);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    char* data() { return block_; }
    const char* data() const { return block_; }
    std::size_t size() const { return size_; }
    std::string_view bytes() const { return {block_, size_}; }

private:
    void* mapping_ = nullptr;
    std::size_t mappingSize_ = 0;
    char* block_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace korvalin::platform
