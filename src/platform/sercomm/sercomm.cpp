#include "platform/sercomm/sercomm.h"

#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>

#include "platform/serial/com_ports.h"
#include "platform/serial/port_device.h"
#include "platform/stop_request.h"

namespace korvalin::platform::sercomm {

namespace {

using serial::LineSettings;
using serial::Parity;
using serial::PortDevice;

// The longest a write waits for its bytes to leave the port, beyond the time they need
// at the set baud rate: a device that stalls must not hold the program for good.
constexpr std::chrono::milliseconds kDrainSlack{1000};

class LinuxPort;

// The port objects that hold a device, for the orderly exit to release.
std::set<LinuxPort*>& portsHoldingADevice() {
    static std::set<LinuxPort*> ports;
    return ports;
}

class LinuxPort final : public TcommPort {
public:
    ~LinuxPort() override { portsHoldingADevice().erase(this); }
    std::string deviceName;
    LineSettings settings;  // 9600 8N1 until set
    std::unique_ptr<PortDevice> device;
};

LinuxPort& portOf(TcommPort& port) { return static_cast<LinuxPort&>(port); }

// Waits until the kernel has sent what the device's output queue holds, within a time
// limit sized for `bytes` at the port's baud rate.
void waitUntilSent(const LinuxPort& p, std::size_t bytes) {
    using clock = std::chrono::steady_clock;
    const long baud = std::max(p.settings.baud, 1L);
    const auto needed = std::chrono::milliseconds(static_cast<long long>(bytes) * 11 * 1000 / baud);
    const auto deadline = clock::now() + needed + kDrainSlack;
    for (;;) {
        int queued = 0;
        if (::ioctl(p.device->fd(), TIOCOUTQ, &queued) != 0 || queued <= 0) return;
        if (clock::now() >= deadline) return;
        sleepOrStop(1);  // a stop request ends the program here too
    }
}

class LinuxSerComm final : public SerCommLibrary {
public:
    TcommHandle Tcomm_New() override { return std::make_shared<LinuxPort>(); }

    bool Tcomm_SetComPort(TcommPort& port, std::string_view deviceName) override {
        portOf(port).deviceName = std::string(deviceName);  // counts at the next opening
        return true;
    }

    bool Tcomm_OpenCommPort(TcommPort& port) override {
        LinuxPort& p = portOf(port);
        if (p.device) return true;
        auto path = serial::comMapping().devicePathOf(p.deviceName);
        if (!path) return false;
        std::error_code ec;
        auto device = PortDevice::open(*path, ec);
        if (!device || !device->configure(p.settings)) return false;
        p.device = std::move(device);
        portsHoldingADevice().insert(&p);
        return true;
    }

    bool Tcomm_SetBaudRate(TcommPort& port, long baud) override {
        if (!serial::isStandardBaudRate(baud)) return false;
        LineSettings s = portOf(port).settings;
        s.baud = baud;
        return apply(portOf(port), s);
    }

    bool Tcomm_SetByteSize(TcommPort& port, int dataBits) override {
        if (dataBits < 5 || dataBits > 8) return false;
        LineSettings s = portOf(port).settings;
        s.dataBits = dataBits;
        return apply(portOf(port), s);
    }

    bool Tcomm_SetParity(TcommPort& port, int parity) override {
        static constexpr Parity kByNumber[] = {Parity::None, Parity::Odd, Parity::Mark, Parity::Even, Parity::Space};
        if (parity < 0 || parity > 4) return false;
        LineSettings s = portOf(port).settings;
        s.parity = kByNumber[parity];
        return apply(portOf(port), s);
    }

    bool Tcomm_SetStopBits(TcommPort& port, int stopBits) override {
        if (stopBits < 0 || stopBits > 2) return false;
        LineSettings s = portOf(port).settings;
        s.stopBits = stopBits == 2 ? 2 : 1;
        return apply(portOf(port), s);
    }

    bool Tcomm_GetConnected(TcommPort& port) override { return portOf(port).device != nullptr; }

    bool Tcomm_PurgeOCommPort(TcommPort& port) override {
        LinuxPort& p = portOf(port);
        if (!p.device) return false;
        // Only bytes still queued are dropped. A flush of an empty queue is not harmless
        // everywhere: on a pseudo-terminal it drops what the far end has not read yet.
        int queued = 0;
        if (::ioctl(p.device->fd(), TIOCOUTQ, &queued) != 0) return false;
        return queued <= 0 || ::tcflush(p.device->fd(), TCOFLUSH) == 0;
    }

    long Tcomm_BytesAvailable(TcommPort& port) override {
        LinuxPort& p = portOf(port);
        int waiting = 0;
        if (!p.device || ::ioctl(p.device->fd(), FIONREAD, &waiting) != 0) return -1;
        return waiting;
    }

    long Tcomm_ReadBytes(TcommPort& port, char* buffer, long n) override {
        LinuxPort& p = portOf(port);
        if (!p.device) return -1;
        if (n <= 0) return 0;
        return p.device->readAvailable(buffer, static_cast<std::size_t>(n));
    }

    long Tcomm_WriteBuffer(TcommPort& port, std::string_view text, long count) override {
        LinuxPort& p = portOf(port);
        if (!p.device) return -1;
        if (count >= 0 && static_cast<std::size_t>(count) < text.size()) text = text.substr(0, count);
        const long written = p.device->writeAll(text);
        if (written > 0) waitUntilSent(p, static_cast<std::size_t>(written));
        return written;
    }

    void Tcomm_CloseCommPort(TcommPort& port) override {
        portOf(port).device.reset();
        portsHoldingADevice().erase(&portOf(port));
    }

private:
    static bool apply(LinuxPort& p, const LineSettings& s) {
        if (p.device && !p.device->configure(s)) {
            p.device->configure(p.settings);  // back to what held before the refusal
            return false;
        }
        p.settings = s;
        return true;
    }
};

SerCommLibrary*& installed() {
    static SerCommLibrary* library = nullptr;
    return library;
}

}  // namespace

SerCommLibrary& linuxSerComm() {
    static LinuxSerComm library;
    return library;
}

void closeAllOpenPorts() {
    std::set<LinuxPort*> ports;
    ports.swap(portsHoldingADevice());
    for (LinuxPort* p : ports) p->device.reset();
}

SerCommLibrary& serComm() {
    SerCommLibrary* p = installed();
    return p ? *p : linuxSerComm();
}

SerCommLibrary* installSerComm(SerCommLibrary* library) {
    SerCommLibrary* before = installed();
    installed() = library;
    return before;
}

}  // namespace korvalin::platform::sercomm
