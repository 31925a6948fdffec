#include "platform/serial/receive_buffer.h"

#include <algorithm>

namespace korvalin::platform::serial {

std::size_t ReceiveBuffer::put(const char* bytes, std::size_t n) {
    std::lock_guard lock(mutex_);
    const std::size_t accepted = std::min(n, kCapacity - count_);
    for (std::size_t i = 0; i < accepted; ++i) ring_[(head_ + count_ + i) % kCapacity] = bytes[i];
    count_ += accepted;
    return accepted;
}

std::size_t ReceiveBuffer::take(char* into, std::size_t max) {
    std::size_t taken;
    {
        std::lock_guard lock(mutex_);
        taken = std::min(max, count_);
        for (std::size_t i = 0; i < taken; ++i) into[i] = ring_[(head_ + i) % kCapacity];
        head_ = (head_ + taken) % kCapacity;
        count_ -= taken;
    }
    if (taken > 0) roomFreed_.notify_all();
    return taken;
}

std::size_t ReceiveBuffer::waiting() const {
    std::lock_guard lock(mutex_);
    return count_;
}

void ReceiveBuffer::clear() {
    {
        std::lock_guard lock(mutex_);
        head_ = 0;
        count_ = 0;
    }
    roomFreed_.notify_all();
}

std::size_t ReceiveBuffer::waitForRoom() {
    std::unique_lock lock(mutex_);
    roomFreed_.wait(lock, [this] { return stopped_ || count_ < kCapacity; });
    return stopped_ ? 0 : kCapacity - count_;
}

void ReceiveBuffer::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    roomFreed_.notify_all();
}

}  // namespace korvalin::platform::serial
