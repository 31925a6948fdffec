#pragma once
// The reader thread of one open port: it moves every byte the device receives, in
// arrival order, into the port's ReceiveBuffer, from start until stop.
//
// The thread sleeps in poll() on the device and on a wake-up descriptor, and while the
// buffer is full it sleeps on the buffer instead (the kernel's tty queue holds what
// arrives meanwhile). It never spins: after the device reports a hang-up or an error it
// only waits for stop(). The device must outlive the receiver. The thread has a signal
// stack of its own (platform/thread_start.h), so a fault on it reaches "error.log".

#include <memory>
#include <thread>

#include "platform/serial/receive_buffer.h"

namespace korvalin::platform::serial {

class PortDevice;

class PortReceiver {
public:
    // Starts the thread; nullptr when it cannot be started.
    static std::unique_ptr<PortReceiver> start(PortDevice& device, ReceiveBuffer& buffer);
    // Stops and joins the thread.
    ~PortReceiver();
    PortReceiver(const PortReceiver&) = delete;
    PortReceiver& operator=(const PortReceiver&) = delete;

private:
    PortReceiver(PortDevice& device, ReceiveBuffer& buffer, int wakeFd);
    void run();

    PortDevice& device_;
    ReceiveBuffer& buffer_;
    int wakeFd_;
    std::thread thread_;
};

}  // namespace korvalin::platform::serial
