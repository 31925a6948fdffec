#include "weighing/capture_tool.h"

#include <sys/stat.h>

#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_sercomm.h"
#include "support/fakes.h"
#include "support/file_contents.h"
#include "support/temp_folder.h"

namespace korvalin::weighing {
namespace {

using testing::FakeSerComm;
using testing::FakeServices;

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// "posicao i: " and the code right-aligned in 10, CR LF, for each code.
std::string codeLines(const std::vector<int>& codes) {
    std::string out;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        std::string code = std::to_string(codes[i]);
        out += "posicao " + std::to_string(i + 1) + ": " + std::string(10 - code.size(), ' ') + code + "\r\n";
    }
    return out;
}

std::vector<int> padded(std::vector<int> codes) {
    codes.resize(17, 0);
    return codes;
}

// A capture tool run in a fresh current folder, with the bytes that wait at each read
// and Esc held down from the given pass on (counted from 1).
struct CaptureRun {
    testing::TempFolder folder;
    testing::CurrentFolder here{folder.path()};
    FakeServices fx;
    FakeSerComm lib;
    std::deque<std::string> arrivals;
    int keyReads = 0;

    void run(int escAtPass) {
        lib.onBytesAvailable = [this](FakeSerComm::Port& p) {
            if (arrivals.empty()) return;
            p.incoming += arrivals.front();
            arrivals.pop_front();
        };
        fx.keys.isDownFn = [this, escAtPass](int key) {
            EXPECT_EQ(key, 27);
            return ++keyReads >= escAtPass;
        };
        BUSCA_BUFFER();
    }
    std::string peso() const { return testing::fileContents(folder / "peso.txt"); }
    std::string pesoAsc() const { return testing::fileContents(folder / "peso_asc.txt"); }
    // The busy window's lines after the one it opened with.
    std::vector<std::string> busyTexts() const {
        const auto& texts = fx.busyWindows.windows.at(0)->texts;
        return {texts.begin() + 1, texts.end()};
    }
};

TEST(CaptureTool, WritesEachCaptureAndTheCodesOfItsFirst17Characters) {
    struct Case {
        std::string waiting;
        std::string capture;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {"ST,GS", "ST,GS", {83, 84, 44, 71, 83}},
        {"  12\r\n", "12\r\n", {49, 50, 13, 10}},
        {std::string("AB\0CD", 5), "AB", {65, 66}},
        {"\xE9\x80\xFF", "\xE9\x80\xFF", {233, 128, 255}},
        {"ABCDEFGHIJKLMNOPQRSTUV", "ABCDEFGHIJKLMNOPQRSTUV",
         {65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81}},
    };
    for (const auto& c : cases) {
        CaptureRun r;
        r.arrivals = {c.waiting};
        r.run(2);
        EXPECT_EQ(r.peso(), c.capture + "\r\n");
        EXPECT_EQ(r.pesoAsc(), codeLines(padded(c.codes)));
        EXPECT_EQ(r.busyTexts(), (std::vector<std::string>{"Buscando Buffer na Porta...", "Buffer da Porta: " + c.capture}));
        EXPECT_EQ(r.fx.clock.sleeps, (std::vector<double>{800, 200}));
        EXPECT_TRUE(r.fx.boxes.shown.empty());
    }
}

TEST(CaptureTool, TheFirstCodeLineOfStGs) {
    CaptureRun r;
    r.arrivals = {"ST,GS"};
    r.run(2);
    EXPECT_EQ(r.pesoAsc().substr(0, 23), "posicao 1:         83\r\n");
}

TEST(CaptureTool, CapturesInOrderAndEmptyOnesWriteNothing) {
    CaptureRun r;
    r.arrivals = {"", "P1", " \t\r\n ", "", "P2"};
    r.run(6);
    EXPECT_EQ(r.peso(), "P1\r\nP2\r\n");
    EXPECT_EQ(r.pesoAsc(), codeLines(padded({80, 49})) + codeLines(padded({80, 50})));
    EXPECT_EQ(r.busyTexts(), (std::vector<std::string>{"Buscando Buffer na Porta...", "Buffer da Porta: P1",
                                                        "Buffer da Porta: P2"}));
    EXPECT_EQ(r.fx.clock.sleeps, (std::vector<double>{800, 800, 200, 800, 800, 800, 200}));
}

TEST(CaptureTool, EscHeldAtTheStartEndsBeforeTheFirstRead) {
    CaptureRun r;
    r.folder.write("peso.txt", "old capture\r\n");
    r.folder.write("peso_asc.txt", "old codes\r\n");
    r.run(1);
    EXPECT_TRUE(exists(r.folder / "peso.txt"));
    EXPECT_TRUE(exists(r.folder / "peso_asc.txt"));
    EXPECT_EQ(r.peso(), "");
    EXPECT_EQ(r.pesoAsc(), "");
    ASSERT_EQ(r.fx.busyWindows.windows.size(), 1u);
    EXPECT_FALSE(r.fx.busyWindows.windows[0]->open);
    EXPECT_TRUE(r.fx.clock.sleeps.empty());
    ASSERT_EQ(r.lib.ports.size(), 1u);
    EXPECT_EQ(r.lib.lastCalls(), (std::vector<std::string>{"SetComPort(COM1)", "OpenCommPort", "SetBaudRate(9600)",
                                                           "SetByteSize(8)", "SetStopBits(1)", "GetConnected",
                                                           "CloseCommPort"}));
}

TEST(CaptureTool, TheKeyIsReadAtTheStartOfEveryPassAlsoWithoutData) {
    CaptureRun r;
    r.run(4);
    EXPECT_EQ(r.keyReads, 4);
    EXPECT_EQ(r.fx.clock.sleeps, (std::vector<double>{800, 800, 800}));
    EXPECT_EQ(r.busyTexts(), (std::vector<std::string>{"Buscando Buffer na Porta..."}));
    EXPECT_EQ(r.peso(), "");
}

TEST(CaptureTool, DeletesTheOldFilesBeforeTheBusyWindowAndCreatesThemAfter) {
    CaptureRun r;
    r.folder.write("peso.txt", "old");
    r.folder.write("peso_asc.txt", "old");
    bool goneWhileTheWindowOpened = false;
    bool checked = false;
    r.fx.events.onDoEvents = [&] {
        if (checked) return;
        checked = true;
        goneWhileTheWindowOpened = !exists(r.folder / "peso.txt") && !exists(r.folder / "peso_asc.txt");
    };
    r.run(1);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(goneWhileTheWindowOpened);
    EXPECT_TRUE(exists(r.folder / "peso.txt"));
}

TEST(CaptureTool, APortThatCannotBeOpenedIsNotReported) {
    CaptureRun r;
    r.lib.openSucceeds = false;
    r.run(3);
    EXPECT_TRUE(r.fx.boxes.shown.empty());
    EXPECT_EQ(r.peso(), "");
    EXPECT_EQ(r.fx.clock.sleeps, (std::vector<double>{800, 800}));
}

TEST(CaptureTool, FilesThatCannotBeCreatedLoseTheirLines) {
    CaptureRun r;
    ::mkdir((r.folder / "peso.txt").c_str(), 0700);  // a folder where the file should go
    r.arrivals = {"12"};
    r.run(2);
    EXPECT_EQ(r.pesoAsc(), codeLines(padded({49, 50})));
    EXPECT_EQ(r.busyTexts().back(), "Buffer da Porta: 12");
}

TEST(CaptureTool, CommandsThatArriveDuringACaptureDoNotStartAnother) {
    CaptureRun r;
    r.arrivals = {"12"};
    bool runningInside = false;
    int nested = 0;
    r.fx.events.onDoEvents = [&] {
        runningInside = captureRunning();
        ++nested;
        BUSCA_BUFFER();  // a second click on the tool button
    };
    EXPECT_FALSE(captureRunning());
    r.run(2);
    EXPECT_FALSE(captureRunning());
    EXPECT_TRUE(runningInside);
    EXPECT_EQ(nested, 2);  // opening the busy window, showing the capture
    EXPECT_EQ(r.lib.ports.size(), 1u);
    EXPECT_EQ(r.fx.busyWindows.windows.size(), 1u);
    EXPECT_EQ(r.peso(), "12\r\n");
}

TEST(Fwriteline, AnInvalidHandleWritesNothing) {
    FWRITELINE(-1, "lost");  // must not fail
    testing::TempFolder folder;
    const std::string path = folder / "line.txt";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    FWRITELINE(fileno(f), std::string("A\0B", 3));
    std::fclose(f);
    EXPECT_EQ(testing::fileContents(path), std::string("A\0B\r\n", 5));
}

}  // namespace
}  // namespace korvalin::weighing
