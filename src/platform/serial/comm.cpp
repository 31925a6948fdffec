#include "platform/serial/comm.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/serial/com_ports.h"
#include "platform/serial/port_receiver.h"
#include "platform/serial/receive_buffer.h"

namespace korvalin::platform::serial {

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A whole number of decimal digits; a fraction of zeros only ("8.0", as a numeric field
// with decimals writes it) names the same number.
std::optional<long> wholeNumber(std::string_view s) {
    if (auto point = s.find('.'); point != std::string_view::npos) {
        std::string_view fraction = s.substr(point + 1);
        if (fraction.empty()) return std::nullopt;
        for (char c : fraction)
            if (c != '0') return std::nullopt;
        s = s.substr(0, point);
    }
    if (s.empty() || s.size() > 9) return std::nullopt;
    long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

std::optional<Parity> parityOf(std::string_view s) {
    if (s.size() != 1) return std::nullopt;
    switch (lowerAscii(s[0])) {
        case 'n': return Parity::None;
        case 'e': return Parity::Even;
        case 'o': return Parity::Odd;
        case 'm': return Parity::Mark;
        case 's': return Parity::Space;
        default: return std::nullopt;
    }
}

struct OpenPort {
    std::unique_ptr<PortDevice> device;
    ReceiveBuffer buffer;
    std::unique_ptr<PortReceiver> receiver;  // declared last: stops before the rest goes
};

class LinuxCommPorts final : public CommPorts {
public:
    long OPENCOMM(std::string_view deviceName, int, int) override {
        // The queue sizes are the Windows driver's business; the receive buffer here is
        // the fixed 2048-byte ring and writes wait until the device took every byte.
        auto path = comMapping().devicePathOf(deviceName);
        if (!path) return 0;
        std::error_code ec;
        auto port = std::make_unique<OpenPort>();
        port->device = PortDevice::open(*path, ec);
        if (!port->device) return 0;
        port->receiver = PortReceiver::start(*port->device, port->buffer);
        if (!port->receiver) return 0;
        std::lock_guard lock(mutex_);
        const long handle = nextHandle_++;
        ports_[handle] = std::move(port);
        return handle;
    }

    int FLUSHCOMM(long handle, int) override {
        // Nothing to reset: the opening already dropped what the device held before.
        return find(handle) ? 0 : -1;
    }

    bool BUILDCOMMDCB(std::string_view mode, CommConfig& config) override { return parseModeString(mode, config); }

    bool SETCOMMSTATE(long handle, const CommConfig& config) override {
        OpenPort* port = find(handle);
        return port && port->device->configure(config.line);
    }

    long WRITECOMM(long handle, std::string_view bytes) override {
        OpenPort* port = find(handle);
        if (!port) return -1;
        return port->device->writeAll(bytes);
    }

    long READCOMM(long handle, std::string& buffer) override {
        OpenPort* port = find(handle);
        if (!port) return -1;
        return static_cast<long>(port->buffer.take(buffer.data(), buffer.size()));
    }

    void CLOSECOMM(long handle) override {
        std::unique_ptr<OpenPort> port;
        {
            std::lock_guard lock(mutex_);
            auto it = ports_.find(handle);
            if (it == ports_.end()) return;
            port = std::move(it->second);
            ports_.erase(it);
        }
        port->receiver.reset();  // joins the reader before the device closes
    }

    void closeAll() {
        std::map<long, std::unique_ptr<OpenPort>> ports;
        {
            std::lock_guard lock(mutex_);
            ports.swap(ports_);
        }
        for (auto& [handle, port] : ports) port->receiver.reset();
    }

private:
    // Handles are closed only by CLOSECOMM on the same thread that uses them, so the
    // pointer stays valid for the caller's call.
    OpenPort* find(long handle) {
        std::lock_guard lock(mutex_);
        auto it = ports_.find(handle);
        return it == ports_.end() ? nullptr : it->second.get();
    }

    std::mutex mutex_;
    std::map<long, std::unique_ptr<OpenPort>> ports_;
    long nextHandle_ = 1;
};

CommPorts*& installed() {
    static CommPorts* p = nullptr;
    return p;
}

}  // namespace

bool parseModeString(std::string_view mode, CommConfig& config) {
    auto colon = mode.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view name = mode.substr(0, colon);
    if (name.starts_with(kDeviceNamespace) || !comNumberFromDeviceName(name)) return false;
    std::string_view fields[4];
    std::string_view rest = mode.substr(colon + 1);
    for (int i = 0; i < 4; ++i) {
        auto comma = rest.find(',');
        if (i < 3) {
            if (comma == std::string_view::npos) return false;
            fields[i] = rest.substr(0, comma);
            rest = rest.substr(comma + 1);
        } else {
            if (comma != std::string_view::npos) return false;
            fields[i] = rest;
        }
    }
    auto baud = wholeNumber(fields[0]);
    auto parity = parityOf(fields[1]);
    auto data = wholeNumber(fields[2]);
    auto stop = wholeNumber(fields[3]);
    if (!baud || !isStandardBaudRate(*baud) || !parity || !data || *data < 5 || *data > 8 || !stop || *stop > 2)
        return false;
    config.line = LineSettings{*baud, *parity, static_cast<int>(*data), *stop == 0 ? 1 : static_cast<int>(*stop)};
    return true;
}

CommPorts& linuxCommPorts() {
    static LinuxCommPorts ports;
    return ports;
}

void closeAllOpenPorts() { static_cast<LinuxCommPorts&>(linuxCommPorts()).closeAll(); }

CommPorts& commPorts() {
    CommPorts* p = installed();
    return p ? *p : linuxCommPorts();
}

CommPorts* installCommPorts(CommPorts* ports) {
    CommPorts* before = installed();
    installed() = ports;
    return before ? before : nullptr;
}

}  // namespace korvalin::platform::serial
