#include "platform/sercomm/sercomm_wrappers.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_sercomm.h"

namespace korvalin::platform::sercomm {
namespace {

using testing::FakeSerComm;
using Calls = std::vector<std::string>;

TEST(InitPort, OpensBeforeItSetsTheLineThenSetsParityAndStopBitsByTheirTables) {
    FakeSerComm lib;
    TcommHandle h = INIT_PORT("COM3", 4800, 7, 1, 2, 11);
    ASSERT_TRUE(h);
    EXPECT_EQ(lib.lastCalls(), (Calls{"SetComPort(COM3)", "OpenCommPort", "SetBaudRate(4800)", "SetByteSize(7)",
                                      "SetParity(1)", "SetStopBits(2)"}));
}

TEST(InitPort, ParityNumbersAndOneCharacterTexts) {
    struct Case {
        WrapperValue parity;
        const char* call;  // nullptr: no parity call
    };
    const Case cases[] = {
        {0, "SetParity(0)"},   {1, "SetParity(1)"},    {2, "SetParity(3)"},   {3, "SetParity(2)"},
        {4, nullptr},          {"N", nullptr},         {"n", nullptr},        {"E", nullptr},
        {"\x02", "SetParity(3)"},  // a one-character text counts as its code
        {"NN", "SetParity(0)"},    // any longer text counts as 0
        {"", "SetParity(0)"},
        {258, "SetParity(3)"},     // only the low 8 bits count
        {-253, "SetParity(2)"},    // -253 is 0x...03 in its low 8 bits
        {3.9, "SetParity(2)"},     // the whole part
    };
    for (const auto& c : cases) {
        FakeSerComm lib;
        INIT_PORT("COM1", 9600, 8, c.parity, 1);
        const Calls& calls = lib.lastCalls();
        ASSERT_EQ(calls.size(), c.call ? 6u : 5u) << (c.call ? c.call : "none");
        if (c.call) {
            EXPECT_EQ(calls[4], c.call);
        }
        EXPECT_EQ(calls.back(), "SetStopBits(1)");
    }
}

TEST(InitPort, StopBitNumbers) {
    struct Case {
        WrapperValue stop;
        const char* call;
    };
    const Case cases[] = {
        {0, "SetStopBits(0)"},    {1, "SetStopBits(1)"},  {2, "SetStopBits(2)"},
        {3, "SetStopBits(0)"},    {1.5, "SetStopBits(1)"}, {257, "SetStopBits(1)"},
        {"\x01", "SetStopBits(1)"}, {"1", "SetStopBits(0)"},  // "1" is the code 49
        {"N", "SetStopBits(0)"},
    };
    for (const auto& c : cases) {
        FakeSerComm lib;
        INIT_PORT("COM1", 9600, 8, "N", c.stop);
        EXPECT_EQ(lib.lastCalls().back(), c.call);
    }
}

TEST(InitPort, DataBitsByTheirLowEightBits) {
    FakeSerComm lib;
    INIT_PORT("COM1", 9600, 256 + 7, "N", 1);
    EXPECT_EQ(lib.lastCalls()[3], "SetByteSize(7)");
}

TEST(InitPort, HandsBackTheHandleAlsoWhenTheOpeningFailed) {
    FakeSerComm lib;
    lib.openSucceeds = false;
    TcommHandle h = INIT_PORT("COM1", 9600, 8, "N", 1);
    ASSERT_TRUE(h);
    EXPECT_EQ(lib.lastCalls().size(), 5u);  // still configured, after the failed opening
    EXPECT_FALSE(ISWORKING(h));
}

TEST(InitPort, NoHandleWhenTheLibraryMakesNoPortObject) {
    FakeSerComm lib;
    lib.canCreate = false;
    EXPECT_FALSE(INIT_PORT("COM1", 9600, 8, "N", 1));
}

TEST(Wrappers, WithoutAHandleAnswerWithoutTheLibrary) {
    FakeSerComm lib;
    TcommHandle none;
    EXPECT_FALSE(ISWORKING(none));
    EXPECT_FALSE(OUTBUFCLR(none));
    EXPECT_EQ(INBUFSIZE(none), -1);
    std::string text = "kept?";
    EXPECT_EQ(INCHR(none, 5, text), -1);
    EXPECT_EQ(text, "");
    EXPECT_FALSE(OUTCHR(none, "abc", 3));
    UNINT_PORT(none);
    EXPECT_TRUE(lib.ports.empty());
}

TEST(Wrappers, WithAHandleCallTheLibrary) {
    FakeSerComm lib;
    TcommHandle h = INIT_PORT("COM1", 9600, 8, "N", 1);
    auto& port = *lib.ports.back();
    port.calls.clear();
    port.incoming = "abc";
    EXPECT_TRUE(ISWORKING(h));
    EXPECT_TRUE(OUTBUFCLR(h));
    EXPECT_EQ(INBUFSIZE(h), 3);
    UNINT_PORT(h);
    EXPECT_FALSE(ISWORKING(h));
    EXPECT_EQ(port.calls, (Calls{"GetConnected", "PurgeOCommPort", "BytesAvailable", "CloseCommPort", "GetConnected"}));
}

TEST(Inchr, TakesTheBytesUpToTheFirstNulAndKeepsTheTextOnAFailedRead) {
    struct Case {
        std::string waiting;
        long n;
        std::string expected;
    };
    const Case cases[] = {
        {"ST,GS", 5, "ST,GS"},
        {std::string("AB\0CD", 5), 5, "AB"},
        {std::string("\0AB", 3), 3, ""},
        {"AB", 5, "AB"},        // a short read ends at the last byte read
        {"ABCDEF", 3, "ABC"},   // asks for n bytes only
        {"\xE9\x80\xFF", 3, "\xE9\x80\xFF"},
    };
    for (const auto& c : cases) {
        FakeSerComm lib;
        TcommHandle h = INIT_PORT("COM1", 9600, 8, "N", 1);
        lib.ports.back()->incoming = c.waiting;
        std::string text = "before";
        EXPECT_EQ(INCHR(h, c.n, text), static_cast<long>(std::min<std::size_t>(c.waiting.size(), c.n)));
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(lib.lastCalls().back(), "ReadBytes(" + std::to_string(c.n) + ")");
    }
    FakeSerComm lib;
    TcommHandle h = INIT_PORT("COM1", 9600, 8, "N", 1);
    lib.readAnswer = -3;
    std::string text = "   ";
    EXPECT_EQ(INCHR(h, 3, text), -3);
    EXPECT_EQ(text, "   ");
}

TEST(Outchr, TheThirdArgumentIsTheByteCount) {
    FakeSerComm lib;
    TcommHandle h = INIT_PORT("COM1", 9600, 8, "N", 1);
    EXPECT_TRUE(OUTCHR(h, "PESO", 2));
    EXPECT_TRUE(OUTCHR(h, "PESO"));
    EXPECT_TRUE(OUTCHR(h, "PESO", 2.7));
    EXPECT_TRUE(OUTCHR(h, "PESO", -1));
    const Calls& calls = lib.lastCalls();
    EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()),
              (Calls{"WriteBuffer(PESO,2)", "WriteBuffer(PESO,4)", "WriteBuffer(PESO,2)", "WriteBuffer(PESO,-1)"}));
    lib.writeAnswer = -1;
    EXPECT_FALSE(OUTCHR(h, "PESO", 4));
}

}  // namespace
}  // namespace korvalin::platform::sercomm
