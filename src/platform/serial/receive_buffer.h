#pragma once
// The receive buffer of one open port: a ring of 2048 bytes between the port's reader
// thread (the only writer) and whoever reads the port (the GUI thread).
//
// Thread rules: put() and take() may run on different threads at the same time; every
// member is guarded by the one mutex. When the ring is full, waitForRoom() lets the
// reader thread sleep until take() frees space or stop() is called: unread bytes are
// never overwritten, so a reader always gets the oldest bytes in arrival order.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace korvalin::platform::serial {

class ReceiveBuffer {
public:
    static constexpr std::size_t kCapacity = 2048;

    // Appends as many of the n bytes as there is room for; returns how many.
    std::size_t put(const char* bytes, std::size_t n);
    // Moves the oldest waiting bytes, at most max of them, to `into`; returns how many.
    std::size_t take(char* into, std::size_t max);
    std::size_t waiting() const;
    // Drops every waiting byte.
    void clear();

    // Blocks until there is room or stop() was called; the room (0 after stop()).
    std::size_t waitForRoom();
    void stop();

private:
    mutable std::mutex mutex_;
    std::condition_variable roomFreed_;
    std::array<char, kCapacity> ring_{};
    std::size_t head_ = 0;   // index of the oldest byte
    std::size_t count_ = 0;  // bytes waiting
    bool stopped_ = false;
};

}  // namespace korvalin::platform::serial
