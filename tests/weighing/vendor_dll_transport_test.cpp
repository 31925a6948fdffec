#include "weighing/vendor_dll_transport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_comm.h"
#include "support/fakes.h"
#include "shell/fatal_signals.h"
#include "support/pty_pair.h"
#include "support/temp_folder.h"
#include "weighing/peso32_standin.h"

namespace korvalin::weighing {
namespace {

using korvalin::testing::BoxKind;
using korvalin::testing::FakeServices;
using korvalin::testing::Peso32StandIn;
using korvalin::testing::ShownBox;

const std::string kSevenBlanks(7, ' ');

struct Scale7 {
    SelectedScale scale;
    WeighingRun run{scale};
    Scale7() {
        scale.VNUMERO = text::Number(7, 3, 0);
        scale.VPORTA = text::Number(2, 2, 0);
        scale.VBAUD = text::Number(9600, 6, 0);
        scale.VWORDBIT = text::Number(8, 1, 0);
        scale.VSTOPBIT = text::Number(1, 1, 0);
    }
    std::string attempt() {
        return PESO_ZORVADI_DLL(run, scale.VPORTA, scale.VBAUD, scale.VWORDBIT, scale.VSTOPBIT);
    }
};

std::vector<std::string> repeated(const std::string& line, int n) { return std::vector<std::string>(n, line); }

TEST(VendorDllTransport, FirstReadingAcceptable) {
    FakeServices fx;
    Peso32StandIn dll;
    dll.script({"0012345kg"});
    Scale7 s;
    TDLL_ZORVADI = 0;

    EXPECT_EQ(s.attempt(), "0012345");
    EXPECT_EQ(dll.calls(),
              (std::vector<std::string>{"load", "ConfiguraRs COM2:9600,e,8,1", "LePeso", "unload"}));
    EXPECT_EQ(fx.clock.sleeps, (std::vector<double>{300, 800}));
    EXPECT_EQ(fx.clock.slept, 1100);
    EXPECT_TRUE(fx.boxes.shown.empty());
    // The run state is not the transport's to write.
    EXPECT_EQ(s.run.VERRO, "N");
    EXPECT_EQ(s.run.CPESO, "");
    // The handle of the released library stays.
    EXPECT_GT(TDLL_ZORVADI, 32);
}

TEST(VendorDllTransport, RefusedReadingsAreReadAgain) {
    struct Case {
        const char* name;
        std::vector<std::string> script;
        int readings;
        std::string reply;
    };
    std::vector<std::string> eighteenErrors = repeated("ERRO 2", 18);
    eighteenErrors.push_back("0012345");
    std::vector<std::string> nineteenErrors = repeated("ERRO 2", 19);
    nineteenErrors.push_back("0012345");
    const Case cases[] = {
        {"ERRO every time", {"ERRO 2"}, 19, kSevenBlanks},
        {"slash without terminator every time", {"raw:/"}, 19, kSevenBlanks},
        {"weight at the 19th reading", eighteenErrors, 19, "0012345"},
        {"the 20th pass reads nothing", nineteenErrors, 19, kSevenBlanks},
        {"lower case ERRO", {"erro 2", "0001000"}, 2, "0001000"},
        {"blanks before ERRO", {"   ERRO 4", "0001000"}, 2, "0001000"},
        {"ERRO without terminator", {"raw:ERROR", "0001000"}, 2, "0001000"},
        {"slash between blanks and TAB", {"raw:\\t / ", "0001000"}, 2, "0001000"},
        {"slash then its NUL is a reading", {"/"}, 1, std::string("/\0     ", 7)},
        {"slash among other characters", {"12/34"}, 1, std::string("12/34\0 ", 7)},
        {"ERR is no error text", {"ERR"}, 1, std::string("ERR\0   ", 7)},
        {"error text after a digit", {" 1ERRO"}, 1, std::string(" 1ERRO\0", 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServices fx;
        Peso32StandIn dll;
        dll.script(c.script);
        Scale7 s;
        EXPECT_EQ(s.attempt(), c.reply);
        EXPECT_EQ(dll.count("LePeso"), c.readings);
        EXPECT_EQ(dll.count("ConfiguraRs COM2:9600,e,8,1"), 1);
        EXPECT_EQ(dll.count("unload"), 1);
        EXPECT_EQ(fx.clock.slept, 300 + 800.0 * c.readings);
        EXPECT_TRUE(fx.boxes.shown.empty());
    }
}

TEST(VendorDllTransport, ReplyIsTheFirstSevenCharactersOfTheBuffer) {
    struct Case {
        std::string line;
        std::string reply;
    };
    const Case cases[] = {
        {"0012345678", "0012345"},
        {"12", std::string("12\0    ", 7)},       // its NUL, then the blanks
        {"raw:12", "12     "},                    // nothing written after it
        {"\\x01\\x02\\0abc", std::string("\x01\x02\0abc\0", 7)},
        {"", std::string("\0      ", 7)},
        {"none:", kSevenBlanks},                  // the library wrote nothing
        {"raw:" + std::string(255, '9'), "9999999"},
        {std::string(255, '8'), "8888888"},       // 255 characters and the NUL: the whole room
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        FakeServices fx;
        Peso32StandIn dll;
        dll.script({c.line});
        Scale7 s;
        EXPECT_EQ(s.attempt(), c.reply);
        EXPECT_EQ(dll.count("LePeso"), 1);
    }
}

TEST(VendorDllTransport, EachReadingGetsAFreshBlankBuffer) {
    FakeServices fx;
    Peso32StandIn dll;
    dll.script({"raw:ERRO 2 porta ocupada", "raw:5"});
    Scale7 s;
    EXPECT_EQ(s.attempt(), "5      ");
}

TEST(VendorDllTransport, MissingLibrary) {
    FakeServices fx;
    Peso32StandIn none("");
    Scale7 s;
    shell::MSGRUN(s.run.ODLGHABLA, "Buscando Peso Eletronico Aguarde...");
    TDLL_ZORVADI = 12345;

    for (int attempt = 1; attempt <= 2; ++attempt) {
        EXPECT_EQ(s.attempt(), "SEM_SINAL");
        EXPECT_EQ(TDLL_ZORVADI, 0);
    }
    const ShownBox box{BoxKind::Stop,
                       "Erro ao Carregar a DLL, Favor Verificar se na pasta do sistema existe o arquivo (peso32.dll)",
                       "Aviso do sistema"};
    EXPECT_EQ(fx.boxes.shown, (std::vector<ShownBox>{box, box}));
    EXPECT_TRUE(fx.clock.sleeps.empty());
    ASSERT_EQ(fx.busyWindows.windows.size(), 1u);
    EXPECT_TRUE(fx.busyWindows.windows[0]->open);
    EXPECT_EQ(s.run.VERRO, "N");
}

TEST(VendorDllTransport, MissingLePesoLeavesTheBufferBlank) {
    FakeServices fx;
    Peso32StandIn dll("no-lepeso");
    dll.script({"0012345"});
    Scale7 s;
    EXPECT_EQ(s.attempt(), kSevenBlanks);
    EXPECT_EQ(dll.calls(), (std::vector<std::string>{"load", "ConfiguraRs COM2:9600,e,8,1", "unload"}));
    EXPECT_EQ(fx.clock.sleeps, (std::vector<double>{300, 800}));
}

TEST(VendorDllTransport, MissingConfiguraRsSkipsTheConfiguration) {
    FakeServices fx;
    Peso32StandIn dll("no-configurars");
    dll.script({"ERRO 4", "0012345"});
    Scale7 s;
    EXPECT_EQ(s.attempt(), "0012345");
    EXPECT_EQ(dll.calls(), (std::vector<std::string>{"load", "LePeso", "LePeso", "unload"}));
}

TEST(VendorDllTransport, EveryAttemptLoadsAndReleasesTheLibraryOnce) {
    FakeServices fx;
    Peso32StandIn dll;
    dll.script({"ERRO 2", "0000100", "0000200"});
    Scale7 s;
    EXPECT_EQ(s.attempt(), "0000100");
    EXPECT_EQ(s.attempt(), "0000200");
    EXPECT_EQ(dll.calls(), (std::vector<std::string>{"load", "ConfiguraRs COM2:9600,e,8,1", "LePeso", "LePeso",
                                                     "unload", "load", "ConfiguraRs COM2:9600,e,8,1", "LePeso",
                                                     "unload"}));
}

TEST(VendorDllTransport, Port15ConfiguresTheLibraryWithCOM15) {
    FakeServices fx;
    Peso32StandIn dll;
    dll.script({"0012345"});
    Scale7 s;
    s.scale.VPORTA = text::Number(15, 2, 0);
    s.scale.VBAUD = text::Number(4800, 6, 0);
    s.scale.VWORDBIT = text::Number(7, 1, 0);
    s.scale.VSTOPBIT = text::Number(2, 1, 0);
    s.attempt();
    EXPECT_EQ(dll.count("ConfiguraRs COM15:4800,e,7,2"), 1);
}

TEST(LibraryBufferDeathTest, TheLibraryCannotWritePastTheNul) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    LibraryBuffer b;
    EXPECT_EQ(b.characters(), std::string(255, ' '));
    EXPECT_EQ(b.data()[255], '\0');
    volatile char* p = b.data();
    EXPECT_DEATH(p[256] = 'x', "");
}

TEST(LibraryBufferDeathTest, ATextHeldAtTheEndEndsWithItsNulAtTheGuard) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    LibraryBuffer b;
    char* mode = b.holdAtEnd("COM2:9600,e,8,1");
    EXPECT_STREQ(mode, "COM2:9600,e,8,1");
    EXPECT_EQ(mode + 16, b.data() + 256) << "the NUL is the last byte of the room";
    volatile char* p = mode;
    EXPECT_DEATH(p[16] = 'x', "");
}

// The library's two exports write into the program's memory. What a faulty library does
// there stops the program at once, and ends it the way any internal failure ends.
TEST(VendorDllTransportDeathTest, AFaultyLibraryEndsTheProgramThroughErrorLog) {
    // The child must write into this test's folder: forked, not started afresh.
    GTEST_FLAG_SET(death_test_style, "fast");
    struct Case {
        const char* name;
        std::string reading;      // the stand-in's script line for LePeso
        const char* modeFill;     // bytes ConfiguraRs writes over "COM2:9600,e,8,1"; nullptr: none
        const char* description;  // what error.log says
    };
    const Case cases[] = {
        {"LePeso writes 300 bytes into 256", "fill:300", nullptr, "Sinal SIGSEGV"},
        {"LePeso writes 4000 bytes below the buffer", "below:4000", nullptr, "Sinal SIGSEGV"},
        {"LePeso aborts", "abort:", nullptr, "Sinal SIGABRT"},
        {"ConfiguraRs writes 40 bytes into the 16 of its mode string", "0012345", "40", "Sinal SIGSEGV"},
        {"ConfiguraRs writes one byte past the NUL", "0012345", "17", "Sinal SIGSEGV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        korvalin::testing::TempFolder dir;
        korvalin::testing::CurrentFolder here(dir.path());
        FakeServices fx;
        Peso32StandIn dll;
        dll.script({c.reading});
        std::optional<korvalin::testing::ScopedEnv> fill;
        if (c.modeFill) fill.emplace("PESO32_STANDIN_MODE_FILL", c.modeFill);
        Scale7 s;
        EXPECT_EXIT(
            {
                shell::installFatalSignalHandler();
                s.attempt();
            },
            ::testing::ExitedWithCode(1), "");
        std::ifstream in(dir / "error.log", std::ios::binary);
        std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_THAT(log, ::testing::StartsWith("Erro interno do sistema Korvalin - Vs. 1.0004\r\nData.: "));
        EXPECT_THAT(log, ::testing::HasSubstr(std::string("\r\nDescri\xE7\xE3o.: ") + c.description));
    }
}

TEST(VendorDllTransport, ConfiguraRsMayWriteTheWholeOfItsModeString) {
    FakeServices fx;
    Peso32StandIn dll;
    dll.script({"0012345"});
    korvalin::testing::ScopedEnv fill("PESO32_STANDIN_MODE_FILL", "16");  // 15 characters and the NUL
    Scale7 s;
    EXPECT_EQ(s.attempt(), "0012345");
    EXPECT_EQ(dll.count("LePeso"), 1);
}

// The stand-in on its demo road: a scale on a COM port, here a pseudo-terminal that
// keeps sending its weight line.
TEST(VendorDllTransport, StandInReadsTheScaleOnTheComPort) {
    FakeServices fx;
    korvalin::testing::PtyPair scale;
    korvalin::testing::ScopedEnv com3("KORVALIN_COM3", scale.slavePath());
    Peso32StandIn dll;
    dll.readFromPorts();
    std::atomic<bool> done{false};
    std::thread sender([&] {
        for (int i = 0; i < 200 && !done; ++i) {
            scale.write("0012345\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    Scale7 s;
    s.scale.VPORTA = text::Number(3, 2, 0);
    std::string reply = s.attempt();
    done = true;
    sender.join();
    EXPECT_EQ(reply, "0012345");
    EXPECT_EQ(dll.count("ConfiguraRs COM3:9600,e,8,1"), 1);
}

TEST(VendorDllTransport, StandInWithoutItsPortKeepsReportingErro1) {
    FakeServices fx;
    korvalin::testing::ScopedEnv com3("KORVALIN_COM3", "/nonexistent/tty");
    Peso32StandIn dll;
    dll.readFromPorts();
    Scale7 s;
    s.scale.VPORTA = text::Number(3, 2, 0);
    EXPECT_EQ(s.attempt(), kSevenBlanks);
    EXPECT_EQ(dll.count("LePeso"), 19);
}

// The serial variant, over scripted comm calls: each entry is what one polling read
// finds complete (a TOTALBIT of 7).
struct SerialVariant {
    FakeServices fx;
    korvalin::testing::FakeCommPorts comm;
    Scale7 s;
    std::deque<std::string> replies;
    explicit SerialVariant(std::deque<std::string> r) : replies(std::move(r)) {
        s.scale.VMILESEG = text::Number(250, 5, 0);
        s.scale.VTOTALBIT = text::Number(7, 3, 0);
        s.scale.VENVIA1 = "CHR(5)";
        comm.onRead = [this](long, std::string& buffer) -> long {
            if (replies.empty()) return 0;
            std::string r = replies.front();
            replies.pop_front();
            std::copy_n(r.begin(), std::min(r.size(), buffer.size()), buffer.begin());
            return static_cast<long>(r.size());
        };
        shell::MSGRUN(s.run.ODLGHABLA, "Buscando Peso Eletronico Aguarde...");
    }
    std::string attempt() {
        return PESO_ZORVADI(s.run, s.scale.VPORTA, s.scale.VBAUD, s.scale.VWORDBIT, s.scale.VSTOPBIT,
                            s.scale.VENVIA1, s.scale.VENVIA2, s.scale.VTOTALBIT, "n");
    }
    int count(const std::string& prefix) const {
        int n = 0;
        for (const auto& l : comm.log) n += l.rfind(prefix, 0) == 0;
        return n;
    }
};

TEST(VendorSerialVariant, ReadsUntilSevenCharactersSurviveTrimming) {
    SerialVariant v({"/      ", " 012345", "012345 ", "0012345"});
    EXPECT_EQ(v.attempt(), "0012345");
    EXPECT_EQ(v.count("WRITECOMM"), 1);  // requests only once, at the opening
    EXPECT_EQ(v.count("OPENCOMM"), 1);
    EXPECT_EQ(v.count("CLOSECOMM"), 1);
    EXPECT_TRUE(v.comm.openHandles.empty());
    // 100 after the request, the MILESEG wait before each of the 4 readings, 200 at the end.
    EXPECT_EQ(v.fx.clock.sleeps, (std::vector<double>{100, 250, 250, 250, 250, 200}));
    EXPECT_EQ(v.s.run.VERRO, "N");
}

TEST(VendorSerialVariant, GivesUpAfterItsReadingsWithThePortClosed) {
    SerialVariant v(std::deque<std::string>(40, "/      "));
    EXPECT_EQ(v.attempt(), "SEM_SINAL");
    EXPECT_EQ(v.comm.reads, kSerialVariantReadings);
    EXPECT_TRUE(v.comm.openHandles.empty());
    EXPECT_EQ(v.s.run.VERRO, "N");
}

TEST(VendorSerialVariant, APortThatCannotBeOpenedEndsTheWeighing) {
    SerialVariant v({"0012345"});
    v.comm.openAnswer = 0;
    EXPECT_EQ(v.attempt(), "");
    EXPECT_EQ(v.s.run.VERRO, "S");
    ASSERT_EQ(v.fx.boxes.shown.size(), 2u);
    EXPECT_EQ(v.fx.boxes.shown[1], (ShownBox{BoxKind::Information, "Erro ao Buscar o Peso", "Aviso do Sistema"}));
    EXPECT_FALSE(v.fx.busyWindows.windows[0]->open);
    EXPECT_EQ(v.comm.reads, 0);
}

}  // namespace
}  // namespace korvalin::weighing
