#include "platform/thread_start.h"

#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>

namespace korvalin::platform {

namespace {

// Room for the fatal-signal handler, which formats its text in two 1 KiB buffers and
// writes a file; a guard page below keeps a fault in it from running into other memory.
constexpr std::size_t kStackSize = 64 * 1024;

// Maps a stack and makes it the calling thread's signal stack; its base, or nullptr
// when none could be had (the thread then goes on without one).
void* installSignalStack() {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* p = ::mmap(nullptr, kStackSize + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                     -1, 0);
    if (p == MAP_FAILED) return nullptr;
    ::mprotect(p, page, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(p) + page;
    stack.ss_size = kStackSize;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(p, kStackSize + page);
        return nullptr;
    }
    return p;
}

void removeSignalStack(void* base) {
    if (!base) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(base, kStackSize + static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)));
}

// The stack of a started thread, for as long as its body runs.
class SignalStack {
public:
    SignalStack() : base_(installSignalStack()) {}
    ~SignalStack() { removeSignalStack(base_); }
    SignalStack(const SignalStack&) = delete;
    SignalStack& operator=(const SignalStack&) = delete;

private:
    void* base_;
};

}  // namespace

std::thread startThread(std::function<void()> body) {
    return std::thread([body = std::move(body)] {
        SignalStack own;
        body();
    });
}

void useOwnSignalStack() {
    thread_local bool given = false;
    if (given) return;
    given = true;
    (void)installSignalStack();  // never released: a fault can come at any moment until the end
}

}  // namespace korvalin::platform
