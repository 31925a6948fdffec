#pragma once
// One serial device opened the way every part of the program opens a port: for reading
// and writing, exclusively, never as the controlling terminal, with DTR raised.
//
// The descriptor stays non-blocking for its whole life: readers wait with poll() (see
// PortReceiver), writers with poll() and a time limit, so that nothing can hang on a
// device that stopped answering. One thread may read while another writes or configures.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace korvalin::platform::serial {

enum class Parity { None, Even, Odd, Mark, Space };

// What a port is set to. Stop bits are 1 or 2.
struct LineSettings {
    long baud = 9600;
    Parity parity = Parity::None;
    int dataBits = 8;
    int stopBits = 1;
    bool operator==(const LineSettings&) const = default;
};

// The baud rates a port can be set to: the Windows standard set.
bool isStandardBaudRate(long baud);

class PortDevice {
public:
    // Opens the device node. Fails (with the reason in ec) when the node is missing, is
    // not a tty, or is held by another program (TIOCEXCL and an flock, both: the first
    // keeps out other programs but not root, the second keeps out every program that
    // locks too). Bytes the device held from before the opening are dropped.
    static std::unique_ptr<PortDevice> open(const std::string& path, std::error_code& ec);

    ~PortDevice();
    PortDevice(const PortDevice&) = delete;
    PortDevice& operator=(const PortDevice&) = delete;

    // Raw mode with the given line settings, no flow control, receiver on. False when the
    // device refuses them (or does not keep the baud rate).
    bool configure(const LineSettings& settings);

    // Writes every byte, waiting at most `limit` for the device to take them. The count
    // written, or -1 on an error or when the limit ran out.
    long writeAll(std::string_view bytes, std::chrono::milliseconds limit = std::chrono::seconds(5));

    // Whatever is waiting now, at most max bytes, without waiting. -1 on an error (the
    // device is gone), 0 when nothing is waiting.
    long readAvailable(char* into, std::size_t max);

    // Drops what the kernel holds in its input and output queues.
    void discardQueues();

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

private:
    PortDevice(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::string path_;
};

}  // namespace korvalin::platform::serial
