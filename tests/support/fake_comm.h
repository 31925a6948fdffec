#pragma once
// A scripted stand-in for the comm calls (platform/serial/comm.h), installed for the
// lifetime of the object. It can answer what Linux never does: a queue reset that fails,
// a negative write or read count, a configuration the device refuses.
//
//   FakeCommPorts comm;
//   comm.flushAnswers = {0, 3};                      // the second reset fails
//   comm.onRead = [](long n, std::string& buf) { ... return count; };
//   ... run the transport ...
//   EXPECT_TRUE(comm.openHandles.empty());

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/serial/comm.h"

namespace korvalin::testing {

class FakeCommPorts final : public platform::serial::CommPorts {
public:
    FakeCommPorts();
    ~FakeCommPorts() override;
    FakeCommPorts(const FakeCommPorts&) = delete;
    FakeCommPorts& operator=(const FakeCommPorts&) = delete;

    // Every call in order: "OPENCOMM COM3 1024 256", "FLUSHCOMM 1 0",
    // "BUILDCOMMDCB COM3:9600,n,8,1", "SETCOMMSTATE 1", "WRITECOMM 1 <bytes>", "CLOSECOMM 1".
    // READCOMM calls are only counted (reads), not logged.
    std::vector<std::string> log;

    long openAnswer = 1;                 // each OPENCOMM answers this (a handle above 0 opens)
    std::deque<int> flushAnswers;        // then 0
    std::function<bool(std::string_view, platform::serial::CommConfig&)> buildAnswer;  // unset: the real parser
    bool setStateAnswer = true;
    std::deque<long> writeAnswers;       // then the byte count
    // Called for each READCOMM with its number (from 1) and the caller's text; answers
    // the count. Unset: nothing waiting (0).
    std::function<long(long read, std::string& buffer)> onRead;

    long reads = 0;
    std::set<long> openHandles;          // opened and not closed yet
    std::vector<platform::serial::CommConfig> applied;

    long OPENCOMM(std::string_view deviceName, int inQueue, int outQueue) override;
    int FLUSHCOMM(long handle, int queue) override;
    bool BUILDCOMMDCB(std::string_view mode, platform::serial::CommConfig& config) override;
    bool SETCOMMSTATE(long handle, const platform::serial::CommConfig& config) override;
    long WRITECOMM(long handle, std::string_view bytes) override;
    long READCOMM(long handle, std::string& buffer) override;
    void CLOSECOMM(long handle) override;

private:
    platform::serial::CommPorts* before_;
};

// A READCOMM answer that hands over `bytes` at read number `at` (copied as the real call
// does: at most the text's length), nothing before or after.
std::function<long(long, std::string&)> deliverAt(long at, std::string bytes);

}  // namespace korvalin::testing
