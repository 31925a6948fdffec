#include "support/fake_comm.h"

#include <algorithm>

namespace korvalin::testing {

using platform::serial::CommConfig;

FakeCommPorts::FakeCommPorts() : before_(platform::serial::installCommPorts(this)) {}

FakeCommPorts::~FakeCommPorts() { platform::serial::installCommPorts(before_); }

long FakeCommPorts::OPENCOMM(std::string_view deviceName, int inQueue, int outQueue) {
    log.push_back("OPENCOMM " + std::string(deviceName) + " " + std::to_string(inQueue) + " " +
                  std::to_string(outQueue));
    if (openAnswer > 0) openHandles.insert(openAnswer);
    return openAnswer;
}

int FakeCommPorts::FLUSHCOMM(long handle, int queue) {
    log.push_back("FLUSHCOMM " + std::to_string(handle) + " " + std::to_string(queue));
    if (flushAnswers.empty()) return 0;
    int a = flushAnswers.front();
    flushAnswers.pop_front();
    return a;
}

bool FakeCommPorts::BUILDCOMMDCB(std::string_view mode, CommConfig& config) {
    log.push_back("BUILDCOMMDCB " + std::string(mode));
    return buildAnswer ? buildAnswer(mode, config) : platform::serial::parseModeString(mode, config);
}

bool FakeCommPorts::SETCOMMSTATE(long handle, const CommConfig& config) {
    log.push_back("SETCOMMSTATE " + std::to_string(handle));
    applied.push_back(config);
    return setStateAnswer;
}

long FakeCommPorts::WRITECOMM(long handle, std::string_view bytes) {
    log.push_back("WRITECOMM " + std::to_string(handle) + " " + std::string(bytes));
    if (writeAnswers.empty()) return static_cast<long>(bytes.size());
    long a = writeAnswers.front();
    writeAnswers.pop_front();
    return a;
}

long FakeCommPorts::READCOMM(long, std::string& buffer) {
    ++reads;
    return onRead ? onRead(reads, buffer) : 0;
}

void FakeCommPorts::CLOSECOMM(long handle) {
    log.push_back("CLOSECOMM " + std::to_string(handle));
    openHandles.erase(handle);
}

std::function<long(long, std::string&)> deliverAt(long at, std::string bytes) {
    return [at, bytes = std::move(bytes)](long read, std::string& buffer) -> long {
        if (read != at) return 0;
        const std::size_t n = std::min(bytes.size(), buffer.size());
        std::copy_n(bytes.begin(), n, buffer.begin());
        return static_cast<long>(n);
    };
}

}  // namespace korvalin::testing
