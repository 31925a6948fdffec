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

class SignalStack {
public:
    SignalStack() {
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        void* p = ::mmap(nullptr, kStackSize + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                         -1, 0);
        if (p == MAP_FAILED) return;
        ::mprotect(p, page, PROT_NONE);
        stack_t stack{};
        stack.ss_sp = static_cast<char*>(p) + page;
        stack.ss_size = kStackSize;
        if (::sigaltstack(&stack, nullptr) != 0) {
            ::munmap(p, kStackSize + page);
            return;
        }
        base_ = p;
        length_ = kStackSize + page;
    }
    ~SignalStack() {
        if (!base_) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(base_, length_);
    }
    SignalStack(const SignalStack&) = delete;
    SignalStack& operator=(const SignalStack&) = delete;

private:
    void* base_ = nullptr;
    std::size_t length_ = 0;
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
    new SignalStack;  // never released: a fault can come at any moment until the end
}

}  // namespace korvalin::platform
