#pragma once
// A scripted serial library for tests of the wrappers, DS_PORTAS and their callers. It
// installs itself for its lifetime, records every call per port object, and answers what
// the test scripts, including answers that Linux never gives.
//
//   FakeSerComm lib;
//   lib.onBytesAvailable = [](FakeSerComm::Port& p) { p.incoming += "  12\r\n"; };
//   ... run the code ...
//   EXPECT_EQ(lib.ports[0]->calls, (std::vector<std::string>{"SetComPort(COM1)", ...}));

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sercomm/sercomm.h"

namespace korvalin::testing {

class FakeSerComm final : public platform::sercomm::SerCommLibrary {
public:
    struct Port final : platform::sercomm::TcommPort {
        std::vector<std::string> calls;  // "SetBaudRate(9600)", "Purge", "ReadBytes(5)" ...
        std::string deviceName;
        bool connected = false;
        std::string incoming;             // bytes waiting to be read
        std::vector<std::string> written; // what each write sent
    };

    // Every port object made, in order (kept alive by the fake).
    std::vector<std::shared_ptr<Port>> ports;
    bool canCreate = true;     // Tcomm_New makes a port object
    bool openSucceeds = true;  // Tcomm_OpenCommPort connects
    // Answers in place of the real ones, when set.
    std::optional<long> bytesAvailableAnswer;
    std::optional<long> readAnswer;      // ReadBytes copies nothing and answers this
    std::optional<long> writeAnswer;
    std::function<void(Port&)> onBytesAvailable;  // runs before the count is taken

    FakeSerComm();
    ~FakeSerComm() override;
    FakeSerComm(const FakeSerComm&) = delete;
    FakeSerComm& operator=(const FakeSerComm&) = delete;

    // The calls on the newest port object; empty when none was made.
    const std::vector<std::string>& lastCalls() const;

    platform::sercomm::TcommHandle Tcomm_New() override;
    bool Tcomm_SetComPort(platform::sercomm::TcommPort& port, std::string_view deviceName) override;
    bool Tcomm_OpenCommPort(platform::sercomm::TcommPort& port) override;
    bool Tcomm_SetBaudRate(platform::sercomm::TcommPort& port, long baud) override;
    bool Tcomm_SetByteSize(platform::sercomm::TcommPort& port, int dataBits) override;
    bool Tcomm_SetParity(platform::sercomm::TcommPort& port, int parity) override;
    bool Tcomm_SetStopBits(platform::sercomm::TcommPort& port, int stopBits) override;
    bool Tcomm_GetConnected(platform::sercomm::TcommPort& port) override;
    bool Tcomm_PurgeOCommPort(platform::sercomm::TcommPort& port) override;
    long Tcomm_BytesAvailable(platform::sercomm::TcommPort& port) override;
    long Tcomm_ReadBytes(platform::sercomm::TcommPort& port, char* buffer, long n) override;
    long Tcomm_WriteBuffer(platform::sercomm::TcommPort& port, std::string_view text, long count) override;
    void Tcomm_CloseCommPort(platform::sercomm::TcommPort& port) override;

private:
    platform::sercomm::SerCommLibrary* before_;
};

}  // namespace korvalin::testing
