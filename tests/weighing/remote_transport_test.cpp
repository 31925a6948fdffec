#include "weighing/remote_transport.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cp1252_literal.h"
#include "platform/services.h"
#include "support/fake_sercomm.h"
#include "support/fakes.h"
#include "support/pty_pair.h"
#include "platform/serial/port_device.h"

namespace korvalin::weighing {
namespace {

using namespace korvalin::literals;
using testing::FakeSerComm;
using testing::FakeServices;
using Calls = std::vector<std::string>;
using text::Number;

SelectedScale scaleOn(double port, double milliseconds, double total) {
    SelectedScale s;
    s.VNUMERO = Number(1, 2, 0);
    s.VDIVISOR = Number(1, 5, 0);
    s.VPORTA = Number(port, 2, 0);
    s.VBAUD = Number(9600, 6, 0);
    s.VWORDBIT = Number(8, 1, 0);
    s.VSTOPBIT = Number(1, 1, 0);
    s.VMILESEG = Number(milliseconds, 5, 0);
    s.VTOTALBIT = Number(total, 3, 0);
    return s;
}

std::string read(WeighingRun& run, std::string_view envia1 = "", std::string_view envia2 = "") {
    const SelectedScale& s = run.scale;
    return BUSCA_PESO_REMOTO(run, s.VPORTA, s.VBAUD, s.VWORDBIT, s.VSTOPBIT, envia1, envia2, s.VTOTALBIT);
}

// Makes `bytes` wait in the port at the read of poll `poll` (counted from 1).
void arriveAtPoll(FakeSerComm& lib, int poll, std::string bytes) {
    auto polls = std::make_shared<int>(0);
    lib.onBytesAvailable = [polls, poll, bytes](FakeSerComm::Port& p) {
        if (++*polls == poll) p.incoming += bytes;
    };
}

int countOf(const Calls& calls, std::string_view call) {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

TEST(RemoteRoad, PortNamesOfOneAndTwoDigits) {
    struct Case {
        double port;
        const char* call;
    };
    for (const Case& c : {Case{9, "SetComPort(COM9)"}, Case{10, "SetComPort(\\\\.\\COM10)"}}) {
        FakeServices fx;
        FakeSerComm lib;
        arriveAtPoll(lib, 1, "12345");
        SelectedScale s = scaleOn(c.port, 10, 5);
        WeighingRun run(s);
        read(run);
        EXPECT_EQ(lib.lastCalls().front(), c.call);
    }
}

TEST(RemoteRoad, ACompleteFirstPollCostsOneWaitAndClosesThePort) {
    FakeServices fx;
    FakeSerComm lib;
    arriveAtPoll(lib, 1, "\r\n ST,GS,+001.250kg  ");
    SelectedScale s = scaleOn(3, 150, 10);
    WeighingRun run(s);
    EXPECT_EQ(read(run, "P", " chr(5)"), "ST,GS,+001.250kg");
    EXPECT_EQ(fx.clock.sleeps, (std::vector<double>{150}));
    ASSERT_EQ(lib.ports.size(), 1u);
    EXPECT_EQ(lib.lastCalls(),
              (Calls{"SetComPort(COM3)", "OpenCommPort", "SetBaudRate(9600)", "SetByteSize(8)", "SetStopBits(1)",
                     "GetConnected", "PurgeOCommPort", "WriteBuffer(P,1)", "PurgeOCommPort", "WriteBuffer(\x05,1)",
                     "PurgeOCommPort", "BytesAvailable", "ReadBytes(21)", "PurgeOCommPort", "CloseCommPort"}));
    EXPECT_EQ(run.VERRO, "N");
    EXPECT_TRUE(fx.boxes.shown.empty());
}

TEST(RemoteRoad, NoModelGetsAParitySetting) {
    // Models 7, 19 and 23 use even parity elsewhere; here every model goes alike.
    for (double model : {1.0, 7.0, 19.0, 23.0}) {
        FakeServices fx;
        FakeSerComm lib;
        arriveAtPoll(lib, 1, "12345");
        SelectedScale s = scaleOn(2, 10, 5);
        s.VNUMERO = Number(model, 2, 0);
        WeighingRun run(s);
        EXPECT_EQ(read(run), "12345");
        for (const auto& call : lib.lastCalls()) EXPECT_EQ(call.rfind("SetParity", 0), std::string::npos) << model;
    }
}

TEST(RemoteRoad, RequestsGoBeforeEveryPollAndShortReadsAreDropped) {
    FakeServices fx;
    FakeSerComm lib;
    auto polls = std::make_shared<int>(0);
    lib.onBytesAvailable = [polls](FakeSerComm::Port& p) {
        ++*polls;
        if (*polls == 1) p.incoming = "12";          // too short: lost
        if (*polls == 2) p.incoming = "\r\n123";     // 5 bytes, 3 once trimmed: lost
        if (*polls == 3) p.incoming = "45678 9";     // complete, and more than 5
    };
    SelectedScale s = scaleOn(4, 20, 5);
    WeighingRun run(s);
    EXPECT_EQ(read(run, " CHR(05) "), "45678 9");
    EXPECT_EQ(lib.ports[0]->written, (std::vector<std::string>{"\x05", "\x05", "\x05"}));
    EXPECT_EQ(fx.clock.sleeps, (std::vector<double>{20, 20, 20}));
}

TEST(RemoteRoad, BlankRequestsAreNotSent) {
    FakeServices fx;
    FakeSerComm lib;
    arriveAtPoll(lib, 2, "00012");
    SelectedScale s = scaleOn(4, 20, 5);
    WeighingRun run(s);
    EXPECT_EQ(read(run, "    ", ""), "00012");
    EXPECT_TRUE(lib.ports[0]->written.empty());
    EXPECT_EQ(countOf(lib.lastCalls(), "BytesAvailable"), 2);
}

TEST(RemoteRoad, ATotalBelowOneMakesTheFirstPollComplete) {
    FakeServices fx;
    FakeSerComm lib;
    SelectedScale s = scaleOn(4, 20, 0);
    WeighingRun run(s);
    EXPECT_EQ(read(run), "");
    EXPECT_EQ(countOf(lib.lastCalls(), "BytesAvailable"), 1);
}

TEST(RemoteRoad, NoCompleteReplyIn30001PollsIsNoSignal) {
    FakeServices fx;
    FakeSerComm lib;
    lib.onBytesAvailable = [](FakeSerComm::Port& p) { p.incoming = "1"; };
    SelectedScale s = scaleOn(5, 7, 8);
    WeighingRun run(s);
    EXPECT_EQ(read(run, "P"), "SEM_SINAL");
    const Calls& calls = lib.lastCalls();
    EXPECT_EQ(countOf(calls, "BytesAvailable"), 30001);
    EXPECT_EQ(countOf(calls, "WriteBuffer(P,1)"), 30001);
    EXPECT_EQ(calls.back(), "CloseCommPort");
    // A 100 ms pause after every thousandth poll: 30 of them, the last after poll 30000.
    ASSERT_EQ(fx.clock.sleeps.size(), 30001u + 30u);
    std::vector<std::size_t> pauses;
    for (std::size_t i = 0; i < fx.clock.sleeps.size(); ++i)
        if (fx.clock.sleeps[i] == 100) pauses.push_back(i);
    ASSERT_EQ(pauses.size(), 30u);
    EXPECT_EQ(pauses.front(), 1000u);           // after the first 1000 waits
    EXPECT_EQ(pauses.back(), 30000u + 29u);     // after poll 30000, before poll 30001
    EXPECT_EQ(fx.clock.slept, 30001 * 7 + 3000);
    EXPECT_EQ(run.VERRO, "N");
}

TEST(RemoteRoad, ANegativeWaitIsNoWait) {
    FakeServices fx;
    FakeSerComm lib;
    arriveAtPoll(lib, 1, "12345");
    SelectedScale s = scaleOn(5, -40, 5);
    WeighingRun run(s);
    EXPECT_EQ(read(run), "12345");
    EXPECT_EQ(fx.clock.sleeps, (std::vector<double>{0}));
}

TEST(RemoteRoad, APortThatCannotBeOpenedIsReportedOnceAndClosed) {
    FakeServices fx;
    FakeSerComm lib;
    lib.openSucceeds = false;
    SelectedScale s = scaleOn(3, 20, 5);
    WeighingRun run(s);
    shell::MSGRUN(run.ODLGHABLA, "Buscando Peso Eletronico Aguarde...");
    bool busyOpenUnderTheBox = false;
    fx.boxes.onShow = [&](const testing::ShownBox&) { busyOpenUnderTheBox = fx.busyWindows.windows.back()->open; };
    EXPECT_EQ(read(run), "");
    EXPECT_EQ(run.VERRO, "S");
    ASSERT_EQ(fx.boxes.shown.size(), 1u);
    EXPECT_EQ(fx.boxes.shown[0],
              (testing::ShownBox{testing::BoxKind::Stop,
                                 std::string("Problemas na Inicialização da Porta Serial, Favor Verificar a Porta COM"_w) +
                                     " 3",
                                 "Aviso do Sistema"}));
    EXPECT_TRUE(busyOpenUnderTheBox);
    EXPECT_TRUE(fx.busyWindows.windows.back()->open);
    EXPECT_EQ(lib.lastCalls().back(), "CloseCommPort");
    EXPECT_EQ(countOf(lib.lastCalls(), "BytesAvailable"), 0);
    EXPECT_TRUE(fx.clock.sleeps.empty());
}

// The far end of a pseudo-terminal playing a scale that answers its first request byte
// 0x05 with one reading (one answer only, so that the read cannot see two).
class PtyScale {
public:
    explicit PtyScale(testing::PtyPair& pty, std::string reading) : pty_(pty), reading_(std::move(reading)) {
        thread_ = std::thread([this] { run(); });
    }
    ~PtyScale() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // What the scale received; after stop().
    std::string requests() const { return std::string(requests_.begin(), requests_.end()); }

private:
    void run() {
        while (!stop_) {
            pollfd p{pty_.master(), POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            char buf[64];
            ssize_t n = ::read(pty_.master(), buf, sizeof buf);
            if (n <= 0) continue;
            for (ssize_t i = 0; i < n; ++i) {
                if (requests_.size() < 64) requests_.push_back(buf[i]);
                if (buf[i] == '\x05' && !answered_) {
                    (void)!::write(pty_.master(), reading_.data(), reading_.size());
                    answered_ = true;
                }
            }
        }
    }
    testing::PtyPair& pty_;
    std::string reading_;
    std::vector<char> requests_;
    bool answered_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(RemoteRoad, ReadsAScaleOnAPseudoTerminal) {
    FakeServices fx;
    // Real waits here: the scale needs time to answer between the polls.
    platform::Services real = platform::services();
    real.clock = &platform::systemClock();
    platform::Services before = platform::install(real);

    testing::PtyPair pty;
    testing::ScopedEnv com("KORVALIN_COM12", pty.slavePath());
    std::string reply;
    std::string requests;
    {
        PtyScale scale(pty, "\r\nST,GS,+0012.50kg\r\n");
        SelectedScale s = scaleOn(12, 30, 17);
        WeighingRun run(s);
        reply = read(run, "  chr(5)", "");
        EXPECT_EQ(run.VERRO, "N");
        scale.stop();
        requests = scale.requests();
    }
    platform::install(before);
    EXPECT_EQ(reply, "ST,GS,+0012.50kg\r\n");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests, std::string(requests.size(), '\x05'));  // each request went out whole
    // The port is free again for the next attempt.
    std::error_code ec;
    auto device = platform::serial::PortDevice::open(pty.slavePath(), ec);
    EXPECT_TRUE(device) << ec.message();
}

}  // namespace
}  // namespace korvalin::weighing
