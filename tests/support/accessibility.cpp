/*
 * Starts a private accessibility bus for the test process and reads a program's accessible objects
 * off it. The constructor spawns a dbus-daemon on a socket in a fresh temporary folder, points
 * AT_SPI_BUS_ADDRESS at it, then spawns the registry daemon. The address is kept only when all of
 * that succeeds, and ready() checks exactly that. tree() runs the Python reader for a process id
 * and parses its tab-separated lines into nodes. The destructor stops both daemons, restores the
 * variable and deletes the folder.
 */
#include "support/accessibility.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace korvalin::testing {

namespace {

using namespace std::chrono_literals;

// Turns each pair of hex digits into one byte, so "4869" gives "Hi"; a trailing odd digit is
// dropped.
std::string unhexed(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Runs argv[0] as an exact path, not searched on PATH, with stdout and stderr sent to /dev/null;
// returns -1 when it could not start.
pid_t spawn(std::vector<std::string> argv) {
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid, raw[0], &quiet, nullptr, raw.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&quiet);
    return pid;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

std::string registryDaemon() {
    // Returns the first of the two known install paths that exists, and empty when neither does.
    for (const char* p : {"/usr/libexec/at-spi2-registryd", "/usr/lib/at-spi2-core/at-spi2-registryd"})
        if (std::filesystem::exists(p)) return p;
    return {};
}

}  // namespace

AccessibilityBus::AccessibilityBus() {
    if (const char* b = std::getenv("AT_SPI_BUS_ADDRESS")) {
        hadBefore_ = true;
        before_ = b;
    }
    char pattern[] = "/tmp/korvalin-a11y-XXXXXX";
    if (!mkdtemp(pattern)) return;
    folder_ = pattern;
    std::string socket = folder_ + "/bus";
    daemon_ = spawn({"/usr/bin/dbus-daemon", "--nofork", "--config-file=/usr/share/defaults/at-spi2/accessibility.conf",
                     "--address=unix:path=" + socket});
    // Waits up to 200 × 10 ms, about two seconds, for the daemon to create its socket.
    for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i) std::this_thread::sleep_for(10ms);
    if (daemon_ <= 0 || !std::filesystem::exists(socket)) return;
    std::string address = "unix:path=" + socket;
    setenv("AT_SPI_BUS_ADDRESS", address.c_str(), 1);
    std::string registry = registryDaemon();
    // Without a registry, the variable stays set but address_ stays empty, so ready() is false.
    if (registry.empty()) return;
    registry_ = spawn({registry, "--use-gnome-session=false"});
    std::this_thread::sleep_for(300ms);  // the registry takes its name on the bus
    address_ = address;
}

AccessibilityBus::~AccessibilityBus() {
    stop(registry_);
    stop(daemon_);
    if (hadBefore_) setenv("AT_SPI_BUS_ADDRESS", before_.c_str(), 1);
    else unsetenv("AT_SPI_BUS_ADDRESS");
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
}

std::vector<AccessibleNode> AccessibilityBus::tree(pid_t program) const {
    std::vector<AccessibleNode> out;
    if (!ready()) return out;
    std::string command = "/usr/bin/python3 " KORVALIN_SOURCE_DIR "/tests/support/accessible_tree.py " +
                          std::to_string(program) + " 2>/dev/null";
    FILE* reader = popen(command.c_str(), "r");
    if (!reader) return out;
    std::string all;
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, reader)) all.append(buf, n);
    pclose(reader);
    std::istringstream lines(all);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string depth, role, name, text, x, y, w, h;
        // Lines that lack any field are skipped; the name and text fields arrive hex-encoded.
        if (!std::getline(fields, depth, '\t') || !std::getline(fields, role, '\t') || !std::getline(fields, name, '\t') ||
            !std::getline(fields, text, '\t') || !(fields >> x >> y >> w >> h))
            continue;
        out.push_back({std::stoi(depth), role, unhexed(name), unhexed(text), std::stoi(x), std::stoi(y), std::stoi(w),
                       std::stoi(h)});
    }
    return out;
}

}  // namespace korvalin::testing
