#include "platform/guarded_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace korvalin::platform {

// Three pages: inaccessible, the block's own, inaccessible.
GuardedBuffer::GuardedBuffer(std::size_t size) : size_(size) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (size > page) throw std::bad_alloc();
    mappingSize_ = 3 * page;
    void* m = mmap(nullptr, mappingSize_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    auto* base = static_cast<char*>(m);
    if (mprotect(base + page, page, PROT_READ | PROT_WRITE) != 0) {
        munmap(m, mappingSize_);
        throw std::bad_alloc();
    }
    mapping_ = m;
    block_ = base + 2 * page - size;
}

GuardedBuffer::~GuardedBuffer() {
    if (mapping_) munmap(mapping_, mappingSize_);
}

}  // namespace korvalin::platform
