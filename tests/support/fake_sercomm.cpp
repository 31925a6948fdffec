#include "support/fake_sercomm.h"

#include <algorithm>
#include <cstring>

namespace korvalin::testing {

namespace {

FakeSerComm::Port& fake(platform::sercomm::TcommPort& port) { return static_cast<FakeSerComm::Port&>(port); }

std::string call(std::string_view name, long long argument) {
    return std::string(name) + "(" + std::to_string(argument) + ")";
}

}  // namespace

FakeSerComm::FakeSerComm() : before_(platform::sercomm::installSerComm(this)) {}

FakeSerComm::~FakeSerComm() { platform::sercomm::installSerComm(before_); }

const std::vector<std::string>& FakeSerComm::lastCalls() const {
    static const std::vector<std::string> none;
    return ports.empty() ? none : ports.back()->calls;
}

platform::sercomm::TcommHandle FakeSerComm::Tcomm_New() {
    if (!canCreate) return nullptr;
    ports.push_back(std::make_shared<Port>());
    return ports.back();
}

bool FakeSerComm::Tcomm_SetComPort(platform::sercomm::TcommPort& port, std::string_view deviceName) {
    fake(port).calls.push_back("SetComPort(" + std::string(deviceName) + ")");
    fake(port).deviceName = std::string(deviceName);
    return true;
}

bool FakeSerComm::Tcomm_OpenCommPort(platform::sercomm::TcommPort& port) {
    fake(port).calls.push_back("OpenCommPort");
    fake(port).connected = openSucceeds;
    return openSucceeds;
}

bool FakeSerComm::Tcomm_SetBaudRate(platform::sercomm::TcommPort& port, long baud) {
    fake(port).calls.push_back(call("SetBaudRate", baud));
    return true;
}

bool FakeSerComm::Tcomm_SetByteSize(platform::sercomm::TcommPort& port, int dataBits) {
    fake(port).calls.push_back(call("SetByteSize", dataBits));
    return true;
}

bool FakeSerComm::Tcomm_SetParity(platform::sercomm::TcommPort& port, int parity) {
    fake(port).calls.push_back(call("SetParity", parity));
    return true;
}

bool FakeSerComm::Tcomm_SetStopBits(platform::sercomm::TcommPort& port, int stopBits) {
    fake(port).calls.push_back(call("SetStopBits", stopBits));
    return true;
}

bool FakeSerComm::Tcomm_GetConnected(platform::sercomm::TcommPort& port) {
    fake(port).calls.push_back("GetConnected");
    return fake(port).connected;
}

bool FakeSerComm::Tcomm_PurgeOCommPort(platform::sercomm::TcommPort& port) {
    fake(port).calls.push_back("PurgeOCommPort");
    return fake(port).connected;
}

long FakeSerComm::Tcomm_BytesAvailable(platform::sercomm::TcommPort& port) {
    Port& p = fake(port);
    p.calls.push_back("BytesAvailable");
    if (onBytesAvailable) onBytesAvailable(p);
    if (bytesAvailableAnswer) return *bytesAvailableAnswer;
    return p.connected ? static_cast<long>(p.incoming.size()) : -1;
}

long FakeSerComm::Tcomm_ReadBytes(platform::sercomm::TcommPort& port, char* buffer, long n) {
    Port& p = fake(port);
    p.calls.push_back(call("ReadBytes", n));
    if (readAnswer) return *readAnswer;
    if (!p.connected) return -1;
    const std::size_t k = std::min(p.incoming.size(), static_cast<std::size_t>(std::max(n, 0L)));
    std::memcpy(buffer, p.incoming.data(), k);
    p.incoming.erase(0, k);
    return static_cast<long>(k);
}

long FakeSerComm::Tcomm_WriteBuffer(platform::sercomm::TcommPort& port, std::string_view text, long count) {
    Port& p = fake(port);
    p.calls.push_back("WriteBuffer(" + std::string(text) + "," + std::to_string(count) + ")");
    if (writeAnswer) return *writeAnswer;
    if (!p.connected) return -1;
    std::string_view sent = count >= 0 && static_cast<std::size_t>(count) < text.size() ? text.substr(0, count) : text;
    p.written.emplace_back(sent);
    return static_cast<long>(sent.size());
}

void FakeSerComm::Tcomm_CloseCommPort(platform::sercomm::TcommPort& port) {
    fake(port).calls.push_back("CloseCommPort");
    fake(port).connected = false;
}

}  // namespace korvalin::testing
