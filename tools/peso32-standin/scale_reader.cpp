#include "scale_reader.h"

#include <chrono>
#include <thread>

#include "platform/serial/com_ports.h"
#include "platform/serial/comm.h"

namespace peso32 {

namespace serial = korvalin::platform::serial;

namespace {

constexpr auto kWaitForLine = std::chrono::milliseconds(1000);
constexpr auto kPollEvery = std::chrono::milliseconds(20);

// Takes every complete line out of pending and gives the last one that is not empty;
// the bytes after the last line end stay for the next reading.
std::string takeLatestLine(std::string& pending) {
    std::string latest;
    for (auto end = pending.find_first_of("\r\n"); end != std::string::npos;
         end = pending.find_first_of("\r\n")) {
        if (end > 0) latest = pending.substr(0, end);
        pending.erase(0, end + 1);
    }
    return latest;
}

}  // namespace

// The serial layer's own statics must outlive this reader, which closes its port last.
ScaleReader::ScaleReader() {
    serial::linuxCommPorts();
    serial::comMapping();
}

ScaleReader::~ScaleReader() { close(); }

void ScaleReader::close() {
    if (handle_ > 0) serial::CLOSECOMM(handle_);
    handle_ = 0;
    pending_.clear();
}

std::int32_t ScaleReader::configure(const std::string& mode) {
    close();
    serial::CommConfig config;
    if (!serial::BUILDCOMMDCB(mode, config)) {
        error_ = "ERRO 2";
        return -2;
    }
    const auto number = serial::comNumberFromDeviceName(mode.substr(0, mode.find(':')));
    handle_ = serial::OPENCOMM(serial::comName(*number), 1024, 256);
    if (handle_ <= 0) {
        handle_ = 0;
        error_ = "ERRO 1";
        return -1;
    }
    if (!serial::SETCOMMSTATE(handle_, config)) {
        close();
        error_ = "ERRO 3";
        return -3;
    }
    error_.clear();
    return 0;
}

std::string ScaleReader::latestReading() {
    if (handle_ == 0) return error_;
    const auto deadline = std::chrono::steady_clock::now() + kWaitForLine;
    bool received = !pending_.empty();
    std::string chunk(2048, ' ');
    for (;;) {
        long n = serial::READCOMM(handle_, chunk);
        if (n > 0) {
            received = true;
            pending_.append(chunk, 0, static_cast<std::size_t>(n));
        }
        if (std::string line = takeLatestLine(pending_); !line.empty()) return line;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(kPollEvery);
    }
    return received ? "/" : "ERRO 4";
}

}  // namespace peso32
