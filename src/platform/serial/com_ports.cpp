#include "platform/serial/com_ports.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace korvalin::platform::serial {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (upperAscii(s[i]) != prefix[i]) return false;
    return true;
}

std::string_view trimBlanks(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::optional<std::string> readSmallFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    return std::string(trimBlanks(line));
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Unix98 pseudo-terminal slaves (/dev/pts/N) have these majors and no sysfs entry.
bool isPtySlaveMajor(unsigned major) { return major >= 136 && major <= 143; }

}  // namespace

std::optional<int> comNumberFromDeviceName(std::string_view name) {
    if (name.starts_with(kDeviceNamespace)) name.remove_prefix(kDeviceNamespace.size());
    if (!startsWithNoCase(name, "COM")) return std::nullopt;
    name.remove_prefix(3);
    if (name.empty() || name.size() > 2 || name[0] == '0') return std::nullopt;
    int n = 0;
    for (char c : name) {
        if (!isDigit(c)) return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < kFirstComPort || n > kLastComPort) return std::nullopt;
    return n;
}

std::string comName(int number) { return "COM" + std::to_string(number); }

ComMappingSources defaultComMappingSources() {
    ComMappingSources s;
    s.environment = [](const std::string& name) -> std::optional<std::string> {
        const char* v = std::getenv(name.c_str());
        if (!v) return std::nullopt;
        return std::string(v);
    };
    return s;
}

ComMapping::ComMapping(ComMappingSources sources) : sources_(std::move(sources)) {
    if (!sources_.environment) sources_.environment = [](const std::string&) { return std::optional<std::string>{}; };
}

std::optional<std::string> ComMapping::mappingFileText(const std::string& path) {
    // A FIFO would block the open and the read, a device such as /dev/zero never ends:
    // only a regular file is opened, and only a small one is read.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // Checked again on what was opened, which may no longer be what was looked at.
    bool usable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    std::string bytes;
    char chunk[4096];
    while (usable) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) break;
        if (n < 0 || bytes.size() + static_cast<std::size_t>(n) > kMappingFileLimit) {
            usable = false;
        } else {
            bytes.append(chunk, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    if (!usable) return std::nullopt;
    return bytes;
}

std::map<int, std::string> ComMapping::readMappingFile(const std::string& path) {
    std::map<int, std::string> entries;
    std::optional<std::string> text = mappingFileText(path);
    if (!text) return entries;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        std::string_view l = line;
        if (auto hash = l.find('#'); hash != std::string_view::npos) l = l.substr(0, hash);
        auto eq = l.find('=');
        if (eq == std::string_view::npos) continue;
        auto number = comNumberFromDeviceName(trimBlanks(l.substr(0, eq)));
        std::string_view target = trimBlanks(l.substr(eq + 1));
        if (!number || target.empty()) continue;
        entries[*number] = std::string(target);
    }
    return entries;
}

std::map<int, std::string> ComMapping::fileEntries() const {
    std::map<int, std::string> entries = readMappingFile(sources_.systemFile);
    std::string user;
    if (sources_.userFile) {
        user = *sources_.userFile;
    } else if (auto explicitFile = sources_.environment("KORVALIN_COMPORTS")) {
        user = *explicitFile;
    } else if (auto xdg = sources_.environment("XDG_CONFIG_HOME"); xdg && !xdg->empty()) {
        user = *xdg + "/korvalin/comports";
    } else if (auto home = sources_.environment("HOME"); home && !home->empty()) {
        user = *home + "/.config/korvalin/comports";
    }
    if (!user.empty())
        for (auto& [n, path] : readMappingFile(user)) entries[n] = path;
    return entries;
}

std::string ComMapping::resolve(int number, const std::map<int, std::string>& entries) const {
    if (auto v = sources_.environment("KORVALIN_COM" + std::to_string(number)); v && !v->empty()) return *v;
    if (auto it = entries.find(number); it != entries.end()) return it->second;
    return "/dev/ttyS" + std::to_string(number - 1);
}

std::optional<std::string> ComMapping::devicePath(int number) const {
    if (number < kFirstComPort || number > kLastComPort) return std::nullopt;
    return resolve(number, fileEntries());
}

std::map<int, std::string> ComMapping::allDevicePaths() const {
    auto entries = fileEntries();
    std::map<int, std::string> paths;
    for (int n = kFirstComPort; n <= kLastComPort; ++n) paths[n] = resolve(n, entries);
    return paths;
}

std::optional<std::string> ComMapping::devicePathOf(std::string_view windowsName) const {
    auto number = comNumberFromDeviceName(windowsName);
    if (!number) return std::nullopt;
    return devicePath(*number);
}

bool ComMapping::isPresent(const std::string& path) const {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    return isSerialDevice(major(st.st_rdev), minor(st.st_rdev));
}

bool ComMapping::isSerialDevice(unsigned maj, unsigned min) const {
    const std::string node = sources_.sysfsRoot + "/dev/char/" + std::to_string(maj) + ":" + std::to_string(min);
    if (!exists(node)) return isPtySlaveMajor(maj);
    // Virtual consoles, /dev/tty, /dev/null and the like have no device behind them.
    if (!exists(node + "/device")) return false;
    char buf[512];
    ssize_t len = ::readlink((node + "/subsystem").c_str(), buf, sizeof buf - 1);
    if (len <= 0) return false;
    std::string_view subsystem(buf, static_cast<std::size_t>(len));
    if (subsystem.size() < 4 || subsystem.substr(subsystem.size() - 4) != "/tty") return false;
    // A built-in UART slot that the kernel probed and found no chip in reports type 0.
    if (auto type = readSmallFile(node + "/type")) return *type != "0";
    return true;
}

std::vector<std::string> listPresentPorts(const ComMapping& mapping) {
    std::vector<std::string> names;
    for (const auto& [n, path] : mapping.allDevicePaths())
        if (mapping.isPresent(path)) names.push_back(comName(n));
    return names;
}

const ComMapping& comMapping() {
    static const ComMapping mapping;
    return mapping;
}

std::vector<std::string> GETNUMBEROFSERIALPORTS() { return listPresentPorts(comMapping()); }

}  // namespace korvalin::platform::serial
