#include "weighing/ds_portas.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_sercomm.h"

namespace korvalin::weighing {
namespace {

using testing::FakeSerComm;
using Calls = std::vector<std::string>;

const Calls kOpening = {"SetComPort(COM1)", "OpenCommPort", "SetBaudRate(9600)", "SetByteSize(8)",
                        "SetStopBits(1)", "GetConnected"};

TEST(DsPortas, NewStoresTheSettingsAndOpensNothing) {
    FakeSerComm lib;
    DS_PORTAS port;
    EXPECT_EQ(port.cMsg, "");
    EXPECT_FALSE(port.lAberto);
    DS_PORTAS& same = port.New("\\\\.\\COM12", 4800, 7, "n", 2);
    EXPECT_EQ(&same, &port);
    EXPECT_EQ(port.cPorta, "\\\\.\\COM12");
    EXPECT_EQ(port.nBaudios, 4800);
    EXPECT_EQ(port.nBits, 7);
    EXPECT_EQ(port.cParidad, "n");
    EXPECT_EQ(port.nStops, 2);
    EXPECT_EQ(port.nRecebido, 0);
    EXPECT_FALSE(port.nConn);
    EXPECT_TRUE(lib.ports.empty());
    EXPECT_EQ(DS_PORTAS::className, "DS_Portas");
}

TEST(DsPortas, OpeningWithTheParityLetterLeavesTheLibrarysParity) {
    for (const char* parity : {"N", "n"}) {
        FakeSerComm lib;
        DS_PORTAS port;
        port.New("COM1", 9600, 8, parity, 1);
        EXPECT_TRUE(port.AbrirPorta());
        EXPECT_TRUE(port.lAberto);
        EXPECT_EQ(port.cMsg, "");
        EXPECT_EQ(lib.lastCalls(), kOpening);
    }
}

TEST(DsPortas, APortThatTheLibraryCouldNotOpenDoesNotCountAsOpen) {
    FakeSerComm lib;
    lib.openSucceeds = false;
    DS_PORTAS port;
    port.New("COM1", 9600, 8, "N", 1);
    EXPECT_FALSE(port.AbrirPorta());
    EXPECT_FALSE(port.lAberto);
    EXPECT_EQ(port.cMsg, "Erro Ao Tentar Abrir a Porta Serial");
    EXPECT_TRUE(port.nConn);  // the handle of the failed port object stays
}

TEST(DsPortas, NoPortObjectAtAll) {
    FakeSerComm lib;
    lib.canCreate = false;
    DS_PORTAS port;
    port.New("COM1", 9600, 8, "N", 1);
    EXPECT_FALSE(port.AbrirPorta());
    EXPECT_EQ(port.cMsg, "Erro Ao Tentar Abrir a Porta Serial");
    EXPECT_EQ(port.LerPorta(10), "");
    port.EscreverPorta(1, "x");
    EXPECT_FALSE(port.FecharPorta());
}

TEST(DsPortas, OpeningAgainClosesTheEarlierPortObjectFirst) {
    FakeSerComm lib;
    DS_PORTAS port;
    port.New("COM1", 9600, 8, "N", 1);
    ASSERT_TRUE(port.AbrirPorta());
    ASSERT_TRUE(port.AbrirPorta());
    ASSERT_EQ(lib.ports.size(), 2u);
    EXPECT_EQ(lib.ports[0]->calls.back(), "CloseCommPort");
    EXPECT_FALSE(lib.ports[0]->connected);
    EXPECT_TRUE(port.lAberto);
    // The earlier object was closed before the new one asked for the device.
    lib.openSucceeds = false;
    EXPECT_FALSE(port.AbrirPorta());
    EXPECT_FALSE(lib.ports[1]->connected);
    EXPECT_FALSE(port.lAberto);
}

TEST(DsPortas, ReadingTakesEverythingWaitingAndTrimsIt) {
    struct Case {
        std::string waiting;
        std::string expected;
    };
    const Case cases[] = {
        {"ST,GS,+0012.5kg", "ST,GS,+0012.5kg"},
        {"\r\n  12  ", "12"},
        {"  12\r\n", "12\r\n"},  // trailing CR LF stay
        {std::string("AB\0CD", 5), "AB"},
        {std::string("\0AB", 3), ""},
        {" \t\r\n \r\n", ""},
        {"\t12\t", "12\t"},
        {std::string(3000, 'x'), std::string(3000, 'x')},  // the length does not limit it
    };
    for (const auto& c : cases) {
        FakeSerComm lib;
        DS_PORTAS port;
        port.New("COM1", 9600, 8, "N", 1);
        ASSERT_TRUE(port.AbrirPorta());
        lib.ports[0]->incoming = c.waiting;
        lib.ports[0]->calls.clear();
        EXPECT_EQ(port.LerPorta(27), c.expected);
        EXPECT_EQ(lib.lastCalls(), (Calls{"PurgeOCommPort", "BytesAvailable",
                                          "ReadBytes(" + std::to_string(c.waiting.size()) + ")", "PurgeOCommPort"}));
        EXPECT_EQ(lib.ports[0]->incoming, "");
    }
}

TEST(DsPortas, NothingWaitingGivesTheEmptyTextWhateverTheLength) {
    for (double length : {0.0, 1.0, 27.0, -5.0, 1e12}) {
        FakeSerComm lib;
        DS_PORTAS port;
        port.New("COM1", 9600, 8, "N", 1);
        ASSERT_TRUE(port.AbrirPorta());
        lib.ports[0]->calls.clear();
        EXPECT_EQ(port.LerPorta(length), "") << length;
        EXPECT_EQ(lib.lastCalls(), (Calls{"PurgeOCommPort", "BytesAvailable", "PurgeOCommPort"}));
    }
}

TEST(DsPortas, ALengthBelowZeroStillReadsWhatWaits) {
    FakeSerComm lib;
    DS_PORTAS port;
    port.New("COM1", 9600, 8, "N", 1);
    port.AbrirPorta();
    lib.ports[0]->incoming = "  12";
    EXPECT_EQ(port.LerPorta(-1), "12");
}

TEST(DsPortas, AFailedReadGivesTheEmptyText) {
    FakeSerComm lib;
    DS_PORTAS port;
    port.New("COM1", 9600, 8, "N", 1);
    port.AbrirPorta();
    lib.ports[0]->incoming = "12";
    lib.readAnswer = -1;
    EXPECT_EQ(port.LerPorta(2), "");
    lib.readAnswer.reset();
    lib.bytesAvailableAnswer = -1;
    EXPECT_EQ(port.LerPorta(2), "");
}

TEST(DsPortas, ReadingANeverOpenedObjectOpensItFirst) {
    FakeSerComm lib;
    DS_PORTAS port;
    port.New("COM1", 9600, 8, "N", 1);
    lib.onBytesAvailable = [](FakeSerComm::Port& p) {
        if (p.incoming.empty()) p.incoming = "  7";
    };
    EXPECT_EQ(port.LerPorta(27), "7");
    EXPECT_TRUE(port.lAberto);
    Calls expected = kOpening;
    expected.insert(expected.end(), {"PurgeOCommPort", "BytesAvailable", "ReadBytes(3)", "PurgeOCommPort"});
    EXPECT_EQ(lib.lastCalls(), expected);
}

TEST(DsPortas, ReadingAfterClosingOpensANewPortObject) {
    FakeSerComm lib;
    DS_PORTAS port;
    port.New("COM1", 9600, 8, "N", 1);
    port.AbrirPorta();
    EXPECT_FALSE(port.FecharPorta());
    EXPECT_FALSE(port.lAberto);
    EXPECT_EQ(lib.ports[0]->calls.back(), "CloseCommPort");
    EXPECT_TRUE(port.nConn);  // the closed object stays in place
    port.LerPorta(27);
    EXPECT_EQ(lib.ports.size(), 2u);
    EXPECT_TRUE(port.lAberto);
}

TEST(DsPortas, ReadingAPortThatCannotBeOpenedGivesTheEmptyText) {
    FakeSerComm lib;
    lib.openSucceeds = false;
    DS_PORTAS port;
    port.New("COM1", 9600, 8, "N", 1);
    EXPECT_EQ(port.LerPorta(27), "");
    EXPECT_EQ(port.cMsg, "Erro Ao Tentar Abrir a Porta Serial");
}

TEST(DsPortas, WritingClearsTheOutputQueueThenWritesWithTheGivenCount) {
    FakeSerComm lib;
    DS_PORTAS port;
    port.New("COM1", 9600, 8, "N", 1);
    port.AbrirPorta();
    lib.ports[0]->calls.clear();
    port.EscreverPorta(1, "\x05");
    port.EscreverPorta(4, "PESO");
    EXPECT_EQ(lib.lastCalls(),
              (Calls{"PurgeOCommPort", "WriteBuffer(\x05,1)", "PurgeOCommPort", "WriteBuffer(PESO,4)"}));
    EXPECT_EQ(lib.ports[0]->written, (std::vector<std::string>{"\x05", "PESO"}));
}

}  // namespace
}  // namespace korvalin::weighing
