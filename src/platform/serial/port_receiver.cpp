#include "platform/serial/port_receiver.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/serial/port_device.h"
#include "platform/thread_start.h"

namespace korvalin::platform::serial {

std::unique_ptr<PortReceiver> PortReceiver::start(PortDevice& device, ReceiveBuffer& buffer) {
    int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) return nullptr;
    std::unique_ptr<PortReceiver> r(new PortReceiver(device, buffer, wake));
    try {
        r->thread_ = startThread([p = r.get()] { p->run(); });
    } catch (const std::system_error&) {
        return nullptr;  // the destructor closes the wake descriptor
    }
    return r;
}

PortReceiver::PortReceiver(PortDevice& device, ReceiveBuffer& buffer, int wakeFd)
    : device_(device), buffer_(buffer), wakeFd_(wakeFd) {}

PortReceiver::~PortReceiver() {
    buffer_.stop();
    std::uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    ::close(wakeFd_);
}

void PortReceiver::run() {
    char chunk[ReceiveBuffer::kCapacity];
    bool deviceAlive = true;
    for (;;) {
        const std::size_t room = buffer_.waitForRoom();
        if (room == 0) return;  // stopped
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {deviceAlive ? device_.fd() : -1, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents) return;
        if (fds[1].revents & POLLIN) {
            ssize_t n = ::read(device_.fd(), chunk, room);
            if (n > 0)
                buffer_.put(chunk, static_cast<std::size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                deviceAlive = false;  // end of file (hang-up) or a device error
        } else if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            deviceAlive = false;
        }
    }
}

}  // namespace korvalin::platform::serial
