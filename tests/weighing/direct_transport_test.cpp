#include "weighing/direct_transport.h"

#include <cmath>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_comm.h"
#include "support/fakes.h"

namespace korvalin::weighing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using korvalin::testing::BoxKind;
using korvalin::testing::deliverAt;
using korvalin::testing::FakeCommPorts;
using korvalin::testing::FakeServices;
using korvalin::testing::ShownBox;

// PORTA has width 2 in the table; the other numbers are copied field values too.
text::Number port(double n) { return {n, 2, 0}; }

struct Attempt {
    FakeServices fx;
    FakeCommPorts comm;
    SelectedScale scale;
    std::unique_ptr<WeighingRun> run;

    text::Number porta = port(3), baud{9600, 5, 0}, wordbit{8, 1, 0}, stopbit{1, 1, 0}, totalbit{8, 3, 0};
    std::string envia1 = "CHR(05)             ", envia2 = std::string(20, ' '), parity = "n";

    Attempt() {
        scale.VMILESEG = {250, 4, 0};
        run = std::make_unique<WeighingRun>(scale);
        shell::MSGRUN(run->ODLGHABLA);
    }
    std::string go() {
        return BUSCA_PESO_DIRETO(*run, porta, baud, wordbit, stopbit, envia1, envia2, totalbit, parity);
    }
    bool busyOpen() const { return fx.busyWindows.windows.at(0)->open; }
};

TEST(DirectTransport, AnAttemptOpensConfiguresSendsWaitsPollsAndCloses) {
    Attempt a;
    a.envia2 = "  P  ";
    a.comm.onRead = deliverAt(1, std::string("D 0\0" "1234", 8));
    EXPECT_EQ(a.go(), std::string("D 0\0" "1234", 8));
    EXPECT_THAT(a.comm.log, ElementsAre("OPENCOMM COM3 1024 256", "FLUSHCOMM 1 0", "BUILDCOMMDCB COM3:9600,n,8,1",
                                        "SETCOMMSTATE 1", "FLUSHCOMM 1 0", "WRITECOMM 1 \x05", "WRITECOMM 1 P",
                                        "CLOSECOMM 1"));
    EXPECT_THAT(a.fx.clock.sleeps, ElementsAre(100, 100, 250));
    EXPECT_EQ(a.comm.reads, 1);
    EXPECT_EQ(a.run->VABRE, 1);
    EXPECT_EQ(a.run->VERRO, "N");
    EXPECT_THAT(a.fx.boxes.shown, IsEmpty());
    EXPECT_TRUE(a.busyOpen());
}

TEST(DirectTransport, RequestTextRule) {
    struct Case {
        const char* request;
        std::string sent;  // empty: not sent
    };
    const Case cases[] = {
        {"", ""},
        {"     ", ""},
        {"\t\r\n ", ""},
        {"CHR(05)", "\x05"},
        {"chr(5)", "\x05"},
        {"  CHR(05) and more", "\x05"},
        {"Chr(5)xyz", "\x05"},
        {"CHR(5", "CHR(5"},
        {"CHR(005)", "CHR(005)"},
        {"  P  ", "P"},
        {" W\r", "W\r"},
        {"\x05", "\x05"},
    };
    for (const auto& c : cases) EXPECT_EQ(requestBytes(c.request), c.sent) << c.request;
}

TEST(DirectTransport, OnlyRequestsThatAreSentArePaused) {
    struct Case {
        std::string envia1, envia2;
        std::vector<std::string> writes;
        std::vector<double> sleeps;
    };
    const Case cases[] = {
        {"   ", "", {}, {250}},
        {"", "chr(5)", {"WRITECOMM 1 \x05"}, {100, 250}},
        {" A ", "", {"WRITECOMM 1 A"}, {100, 250}},
    };
    for (const auto& c : cases) {
        Attempt a;
        a.envia1 = c.envia1;
        a.envia2 = c.envia2;
        a.comm.onRead = deliverAt(1, "12345678");
        a.go();
        std::vector<std::string> writes;
        for (const auto& l : a.comm.log)
            if (l.rfind("WRITECOMM", 0) == 0) writes.push_back(l);
        EXPECT_EQ(writes, c.writes) << c.envia1 << "|" << c.envia2;
        EXPECT_EQ(a.fx.clock.sleeps, c.sleeps) << c.envia1 << "|" << c.envia2;
    }
}

TEST(DirectTransport, DeviceNameAndModeString) {
    struct Case {
        text::Number porta;
        const char* parity;
        text::Number stopbit;
        const char* device;
        const char* mode;
    };
    const Case cases[] = {
        {port(1), "n", {1, 1, 0}, "COM1", "COM1:9600,n,8,1"},
        {port(9), "n", {1, 1, 0}, "COM9", "COM9:9600,n,8,1"},
        {port(10), "e", {2, 1, 0}, "\\\\.\\COM10", "COM10:9600,e,8,2"},
        {port(99), "n", {0, 1, 0}, "\\\\.\\COM99", "COM99:9600,n,8,0"},
        {port(100), "n", {1, 1, 0}, "\\\\.\\COM**", "COM**:9600,n,8,1"},
        {port(-5), "n", {1, 1, 0}, "\\\\.\\COM-5", "COM-5:9600,n,8,1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(portDeviceName(c.porta), c.device);
        EXPECT_EQ(serialModeString(c.porta, {9600, 5, 0}, c.parity, {8, 1, 0}, c.stopbit), c.mode);
    }
    EXPECT_EQ(serialModeString(port(12), 4800, "e", 7, 1), "COM12:4800,e,7,1");
}

// Every failure: its box (kind, text, title) after the busy window closed, then
// "Erro ao Buscar o Peso" after the MILESEG wait; the run flagged; every port closed.
TEST(DirectTransport, EachFailureIsReportedFlaggedAndClosesThePort) {
    struct Case {
        const char* name;
        std::function<void(Attempt&)> setup;
        ShownBox first;
        bool opened;
    };
    const Case cases[] = {
        {"open answers 0", [](Attempt& a) { a.comm.openAnswer = 0; },
         {BoxKind::Stop, "Erro ao abrir a Porta: COM 3", "Aviso do Sistema"}, false},
        {"open answers negative", [](Attempt& a) { a.comm.openAnswer = -1; },
         {BoxKind::Stop, "Erro ao abrir a Porta: COM 3", "Aviso do Sistema"}, false},
        {"first reset fails", [](Attempt& a) { a.comm.flushAnswers = {-1}; },
         {BoxKind::Information, "Erro ao Resetar a Porta: COM 3", ""}, true},
        {"second reset fails", [](Attempt& a) { a.comm.flushAnswers = {0, 7}; },
         {BoxKind::Information, "Erro ao Resetar a Porta: COM 3", ""}, true},
        {"mode string refused", [](Attempt& a) { a.baud = {9601, 5, 0}; },
         {BoxKind::Stop, "Erro ao Configurar a Porta: COM 3", "Aviso do Sistema"}, true},
        {"configuration not taken", [](Attempt& a) { a.comm.setStateAnswer = false; },
         {BoxKind::Stop, "Erro ao Selecionar a Porta: COM 3", "Aviso do Sistema"}, true},
        {"first request fails", [](Attempt& a) { a.comm.writeAnswers = {-1}; },
         {BoxKind::Stop, "Erro ao Enviar o Primeiro Comando para Porta: 3", "Aviso do Sistema"}, true},
        {"second request fails",
         [](Attempt& a) {
             a.envia2 = "P";
             a.comm.writeAnswers = {1, -2};
         },
         {BoxKind::Stop, "Erro ao Enviar o Segundo Comando para Porta: 3", "Aviso do Sistema"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Attempt a;
        a.run->VPESO = -4;
        a.run->LIQ = -4;
        c.setup(a);
        std::vector<bool> busyOpenAtBox;
        std::vector<double> sleptAtBox;
        std::vector<std::size_t> logSizeAtBox;
        a.fx.boxes.onShow = [&](const ShownBox&) {
            busyOpenAtBox.push_back(a.busyOpen());
            sleptAtBox.push_back(a.fx.clock.slept);
            logSizeAtBox.push_back(a.comm.log.size());
        };
        EXPECT_EQ(a.go(), "");
        EXPECT_THAT(a.fx.boxes.shown,
                    ElementsAre(c.first, ShownBox{BoxKind::Information, "Erro ao Buscar o Peso", "Aviso do Sistema"}));
        EXPECT_THAT(busyOpenAtBox, ElementsAre(false, false));
        EXPECT_LT(sleptAtBox[0], 250) << "the wait comes after the first message";
        EXPECT_GE(sleptAtBox[1] - sleptAtBox[0], 250) << "and before the second";
        EXPECT_EQ(a.run->VERRO, "S");
        EXPECT_EQ(a.run->VPESO, 0);
        EXPECT_EQ(a.run->LIQ, 0);
        EXPECT_EQ(a.run->VABRE, 0);
        EXPECT_EQ(a.comm.reads, 0) << "a failed opening never reads";
        EXPECT_THAT(a.comm.openHandles, IsEmpty());
        if (c.opened) {
            EXPECT_EQ(a.comm.log.back(), "CLOSECOMM 1");
            EXPECT_EQ(logSizeAtBox[0], a.comm.log.size() - 1) << "the port closes after the message";
        } else {
            EXPECT_THAT(a.comm.log, ElementsAre("OPENCOMM COM3 1024 256"));
        }
    }
}

TEST(DirectTransport, PortTextKeepsTheFieldWidth) {
    Attempt a;
    a.porta = port(12);
    a.comm.openAnswer = 0;
    a.go();
    EXPECT_EQ(a.comm.log.at(0), "OPENCOMM \\\\.\\COM12 1024 256");
    EXPECT_EQ(a.fx.boxes.shown.at(0).text, "Erro ao abrir a Porta: COM12");

    Attempt wide;
    wide.porta = {7, 3, 0};
    wide.comm.writeAnswers = {-1};
    wide.go();
    EXPECT_EQ(wide.fx.boxes.shown.at(0).text, "Erro ao Enviar o Primeiro Comando para Porta:  7");
}

TEST(DirectTransport, APortOutside1To99FailsCleanlyAtOpening) {
    // Through the real comm calls: such a name maps to no device.
    FakeServices fx;
    SelectedScale scale;
    scale.VMILESEG = 10;
    WeighingRun run(scale);
    EXPECT_EQ(BUSCA_PESO_DIRETO(run, port(100), 9600, 8, 1, "", "", 8, "n"), "");
    EXPECT_EQ(fx.boxes.shown.at(0).text, "Erro ao abrir a Porta: COM**");
    EXPECT_EQ(run.VERRO, "S");
}

TEST(DirectTransport, SilenceGivesNoSignalAfter30001ReadsAnd30Pauses) {
    Attempt a;
    EXPECT_EQ(a.go(), "SEM_SINAL");
    EXPECT_EQ(a.comm.reads, 30001);
    std::vector<double> expected{100, 250};
    expected.insert(expected.end(), 30, 100);
    EXPECT_EQ(a.fx.clock.sleeps, expected);
    EXPECT_EQ(a.run->VERRO, "N");
    EXPECT_THAT(a.fx.boxes.shown, IsEmpty());
    EXPECT_THAT(a.comm.openHandles, IsEmpty());
    EXPECT_EQ(a.run->VABRE, 1) << "the handle stays after closing";
}

TEST(DirectTransport, TheLastReadStillCounts) {
    Attempt a;
    a.comm.onRead = deliverAt(30001, "ABCDEFGH");
    EXPECT_EQ(a.go(), "ABCDEFGH");
    Attempt late;
    late.comm.onRead = deliverAt(30002, "ABCDEFGH");
    EXPECT_EQ(late.go(), "SEM_SINAL");
}

TEST(DirectTransport, PartialReadsAreNeverJoined) {
    Attempt a;
    a.comm.onRead = [](long read, std::string& buf) -> long {
        if (read == 1) return buf.replace(0, 5, "ABCDE"), 5;
        if (read == 2) return buf.replace(0, 3, "FGH"), 3;
        return 0;
    };
    EXPECT_EQ(a.go(), "SEM_SINAL");
}

TEST(DirectTransport, ANegativeReadCountIsNoReply) {
    Attempt a;
    a.comm.onRead = [](long, std::string&) -> long { return -1; };
    EXPECT_EQ(a.go(), "SEM_SINAL");
    EXPECT_EQ(a.comm.reads, 30001);
}

TEST(DirectTransport, TotalbitShapesTheReply) {
    struct Case {
        double totalbit;
        std::string reply;
        long reads;
        std::size_t bufferSize;
    };
    const double huge = 1e15;
    const std::string waiting = "AB" + std::string(3000, 'x');  // more than any read takes
    const Case cases[] = {
        {0, "", 1, 0},
        {-5, "", 1, 0},
        {0.5, "", 1, 0},
        {2.7, "AB", 1, 2},
        {2048, waiting.substr(0, 2048), 1, 2048},
        {2049, "SEM_SINAL", 30001, 2048},
        {huge, "SEM_SINAL", 30001, 2048},
        {std::numeric_limits<double>::quiet_NaN(), "SEM_SINAL", 30001, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.totalbit);
        Attempt a;
        a.totalbit = {c.totalbit, 16, 1};
        std::size_t seen = 99999;
        a.comm.onRead = [&](long, std::string& buf) -> long {
            seen = buf.size();
            waiting.copy(buf.data(), buf.size());
            return static_cast<long>(buf.size());
        };
        EXPECT_EQ(a.go(), c.reply);
        EXPECT_EQ(a.comm.reads, c.reads);
        EXPECT_EQ(seen, c.bufferSize);
        EXPECT_TRUE(a.fx.boxes.shown.empty());
        EXPECT_EQ(a.run->VERRO, "N");
    }
}

TEST(DirectTransport, MilesegWaitsWholeMillisecondsAndNeverANegativeTime) {
    for (auto [mileseg, expected] : {std::pair{250.9, 250.0}, {0.0, 0.0}, {-300.0, 0.0}}) {
        Attempt a;
        a.envia1 = "";
        a.scale.VMILESEG = {mileseg, 6, 1};
        a.comm.onRead = deliverAt(1, "12345678");
        a.go();
        EXPECT_THAT(a.fx.clock.sleeps, ElementsAre(expected)) << mileseg;
    }
}

}  // namespace
}  // namespace korvalin::weighing
