#include "platform/serial/com_ports.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/pty_pair.h"

namespace korvalin::platform::serial {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ComDeviceName, AcceptsTheWindowsNamesOfPorts1To99Only) {
    struct Case {
        const char* name;
        std::optional<int> number;
    };
    const Case cases[] = {
        {"COM1", 1},        {"COM9", 9},          {"com3", 3},          {"COM10", 10},
        {"COM99", 99},      {"\\\\.\\COM10", 10}, {"\\\\.\\COM5", 5},   {"\\\\.\\com12", 12},
        {"COM0", {}},       {"COM100", {}},       {"COM03", {}},        {"COM", {}},
        {"COM1:", {}},      {"COM 1", {}},        {"\\\\.\\COM**", {}}, {"\\\\.\\COM-5", {}},
        {"LPT1", {}},       {"/dev/ttyS0", {}},   {"", {}},             {"\\\\?\\COM3", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(comNumberFromDeviceName(c.name), c.number) << c.name;
}

class ComMappingTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("korvalin-com-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "sys");
    }
    void TearDown() override { fs::remove_all(dir); }

    void writeFile(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }

    ComMapping mapping() {
        ComMappingSources s;
        s.environment = [this](const std::string& name) -> std::optional<std::string> {
            auto it = env.find(name);
            if (it == env.end()) return std::nullopt;
            return it->second;
        };
        s.userFile = userFile;
        s.systemFile = (dir / "etc-comports").string();
        s.sysfsRoot = (dir / "sys").string();
        return ComMapping(s);
    }

    fs::path dir;
    std::map<std::string, std::string> env;
    std::optional<std::string> userFile;
};

TEST_F(ComMappingTest, BuiltInPortsByDefault) {
    auto m = mapping();
    EXPECT_EQ(m.devicePath(1), "/dev/ttyS0");
    EXPECT_EQ(m.devicePath(12), "/dev/ttyS11");
    EXPECT_EQ(m.devicePathOf("\\\\.\\COM12"), "/dev/ttyS11");
    EXPECT_EQ(m.devicePath(0), std::nullopt);
    EXPECT_EQ(m.devicePath(100), std::nullopt);
    EXPECT_EQ(m.devicePathOf("\\\\.\\COM**"), std::nullopt);
}

TEST_F(ComMappingTest, EnvironmentBeatsUserFileBeatsSystemFile) {
    writeFile(dir / "etc-comports", "COM3=/dev/sys3\nCOM4=/dev/sys4\nCOM5=/dev/sys5\n");
    writeFile(dir / "user", "  com4 = /dev/user4   # the USB adapter\nCOM5=/dev/user5\n");
    userFile = (dir / "user").string();
    env["KORVALIN_COM5"] = "/dev/env5";
    auto m = mapping();
    EXPECT_EQ(m.devicePath(3), "/dev/sys3");
    EXPECT_EQ(m.devicePath(4), "/dev/user4");
    EXPECT_EQ(m.devicePath(5), "/dev/env5");
    EXPECT_EQ(m.devicePath(6), "/dev/ttyS5");
}

TEST_F(ComMappingTest, UserFileIsFoundThroughTheEnvironment) {
    writeFile(dir / "xdg/korvalin/comports", "COM2=/dev/xdg2\n");
    writeFile(dir / "home/.config/korvalin/comports", "COM2=/dev/home2\nCOM7=/dev/home7\n");
    writeFile(dir / "explicit", "COM2=/dev/explicit2\n");
    env["HOME"] = (dir / "home").string();
    EXPECT_EQ(mapping().devicePath(7), "/dev/home7");
    env["XDG_CONFIG_HOME"] = (dir / "xdg").string();
    EXPECT_EQ(mapping().devicePath(2), "/dev/xdg2");
    EXPECT_EQ(mapping().devicePath(7), "/dev/ttyS6");
    env["KORVALIN_COMPORTS"] = (dir / "explicit").string();
    EXPECT_EQ(mapping().devicePath(2), "/dev/explicit2");
}

TEST_F(ComMappingTest, MappingFileSkipsWhatIsNoEntry) {
    writeFile(dir / "f",
              "# comment line\n"
              "\n"
              "COM1=/dev/a\n"
              "COM100=/dev/b\n"
              "COM0=/dev/c\n"
              "ttyS1=/dev/d\n"
              "COM2\n"
              "COM3=\n"
              "COM4=/dev/e # trailing\r\n");
    EXPECT_EQ(ComMapping::readMappingFile((dir / "f").string()),
              (std::map<int, std::string>{{1, "/dev/a"}, {4, "/dev/e"}}));
    EXPECT_THAT(ComMapping::readMappingFile((dir / "missing").string()), IsEmpty());
}

// What a user may name as a mapping file that is not one: none of it may stop the
// program or eat its memory; each counts as no file, and the lower sources answer.
TEST_F(ComMappingTest, OnlyASmallRegularFileIsReadAsAMappingFile) {
    writeFile(dir / "etc-comports", "COM3=/dev/sys3\n");
    writeFile(dir / "target", "COM3=/dev/linked3\n");
    fs::create_symlink(dir / "target", dir / "link");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    fs::create_directories(dir / "folder");
    std::string limit(ComMapping::kMappingFileLimit, '#');
    limit.replace(0, 15, "COM3=/dev/big3\n");
    writeFile(dir / "at-limit", limit);
    writeFile(dir / "over-limit", limit + "#");
    struct Case {
        const char* userFile;
        std::string com3;
    };
    const Case cases[] = {
        {"link", "/dev/linked3"},  // a link to a regular file is that file
        {"at-limit", "/dev/big3"},
        {"over-limit", "/dev/sys3"},
        {"fifo", "/dev/sys3"},
        {"folder", "/dev/sys3"},
        {"/dev/zero", "/dev/sys3"},
        {"/dev/null", "/dev/sys3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userFile);
        env["KORVALIN_COMPORTS"] = c.userFile[0] == '/' ? std::string(c.userFile) : (dir / c.userFile).string();
        EXPECT_EQ(mapping().devicePath(3), c.com3);
    }
}

TEST_F(ComMappingTest, PresentMeansARealTtyDevice) {
    // A fake sysfs: one UART with a chip, one slot without, one USB adapter, one virtual
    // console without hardware behind it, one device that is not a tty.
    auto sys = dir / "sys";
    auto node = [&](const std::string& dev, const std::string& subsystem, bool device, const char* type) {
        auto d = sys / "dev/char" / dev;
        fs::create_directories(d);
        fs::create_symlink("../../class/" + subsystem, d / "subsystem");
        if (device) fs::create_directory(d / "device");
        if (type) std::ofstream(d / "type") << type << "\n";
    };
    node("4:64", "tty", true, "4");
    node("4:65", "tty", true, "0");
    node("188:0", "tty", true, nullptr);
    node("4:1", "tty", false, nullptr);
    node("10:5", "misc", true, nullptr);
    auto m = mapping();
    EXPECT_TRUE(m.isSerialDevice(4, 64));
    EXPECT_FALSE(m.isSerialDevice(4, 65));
    EXPECT_TRUE(m.isSerialDevice(188, 0));
    EXPECT_FALSE(m.isSerialDevice(4, 1));
    EXPECT_FALSE(m.isSerialDevice(10, 5));
    EXPECT_TRUE(m.isSerialDevice(136, 3)) << "pty slaves have no sysfs entry";
    EXPECT_FALSE(m.isSerialDevice(4, 66)) << "no sysfs entry and no pty";

    testing::PtyPair pty;
    EXPECT_TRUE(m.isPresent(pty.slavePath()));
    writeFile(dir / "plain", "x");
    EXPECT_FALSE(m.isPresent((dir / "plain").string()));
    EXPECT_FALSE(m.isPresent((dir / "missing").string()));
    EXPECT_FALSE(m.isPresent("/dev/null"));
}

TEST_F(ComMappingTest, ListsThePortsPresentInNumberOrder) {
    testing::PtyPair a, b;
    writeFile(dir / "user", "COM12=" + b.slavePath() + "\nCOM4=" + (dir / "gone").string() + "\n");
    userFile = (dir / "user").string();
    env["KORVALIN_COM3"] = a.slavePath();
    // The built-in ttyS defaults find no sysfs entry in the fake tree: not listed.
    EXPECT_THAT(listPresentPorts(mapping()), ElementsAre("COM3", "COM12"));
    env.clear();
    userFile = (dir / "none").string();
    EXPECT_THAT(listPresentPorts(mapping()), IsEmpty());
}

}  // namespace
}  // namespace korvalin::platform::serial
