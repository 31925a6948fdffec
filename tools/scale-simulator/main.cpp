// scale-simulator: plays a scale indicator on the far end of a serial line.
//
// It creates a pseudo-terminal pair (or opens a real port) and answers like the
// indicator of a chosen model: on request or continuously, with the model's reply
// shape, a given weight, optional garbage, delays and byte-by-byte trickle.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/serial/com_ports.h"
#include "platform/serial/port_device.h"
#include "scale_frames.h"

namespace {

using namespace korvalin;
using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

constexpr const char* kHelp = R"(Usage: scale-simulator [options]

Plays a scale indicator on a serial line. By default it creates a pseudo-terminal
pair, prints the slave path (the end the program opens) as the first line on standard
output, and answers each ENQ (byte 0x05) with the frame of the chosen model.

Line:
  --device PATH        use a real port (or any tty) instead of a new pseudo-terminal
  --baud N             line speed (default 9600); paces --trickle, sets a real port
  --parity n|e|o|m|s   parity of a real port (default n); also counts for --trickle
  --data N             data bits (default 8)
  --stop N             stop bits (default 1)
  --map COMn           point COMn at the pseudo-terminal in the user's COM mapping file
                       while the simulator runs (the entry is removed at exit)
  --map-file FILE      the mapping file for --map (default: the one the program reads:
                       $KORVALIN_COMPORTS, else $XDG_CONFIG_HOME/korvalin/comports,
                       else ~/.config/korvalin/comports)
  --path-file FILE     also write the slave path into FILE

Reply:
  --model N            reply shape of model number N (default 2; 1-24, others as 2)
  --weight W           the weight the model's rule reads back (default 1234)
  --decimals N         decimal places for models that write a decimal sign (15, 16, 17)
  --status TEXT        replace the model's status character(s), e.g. L, N, WW-
  --frame TEXT         send TEXT instead of a model frame (escapes \r \n \t \0 \\ \xNN)
  --garbage TEXT       send TEXT before every frame (same escapes)
  --show-frame         print the frame (escaped) and exit

When to answer:
  --request TEXT       answer when TEXT has arrived (default \x05, escapes allowed);
                       "any" answers every burst of received bytes
  --continuous MS      send a frame every MS milliseconds, requests or not
  --delay MS           wait MS milliseconds before each answer (default 0)
  --trickle            send byte by byte at the line speed (a pseudo-terminal
                       otherwise delivers a frame at once)
  --count N            exit after N frames (default 0: run until SIGINT/SIGTERM)
  --quiet              no log of requests and frames on standard error
  --help               this text

Example: the program's COM3 talks to a model-23 indicator showing 12345:
  scale-simulator --model 23 --weight 12345 --map COM3
)";

struct Options {
    std::optional<std::string> device;
    long baud = 9600;
    char parity = 'n';
    int data = 8;
    int stop = 1;
    std::optional<int> map;
    std::optional<std::string> mapFile;
    std::optional<std::string> pathFile;
    simulator::FrameRequest frame{2, 1234, 0, std::nullopt};
    std::optional<std::string> customFrame;
    std::string garbage;
    bool showFrame = false;
    std::string request = "\x05";
    bool anyRequest = false;
    std::optional<long> continuousMs;
    long delayMs = 0;
    bool trickle = false;
    long count = 0;
    bool quiet = false;
};

[[noreturn]] void usageError(const std::string& what) {
    std::cerr << "scale-simulator: " << what << " (see --help)\n";
    std::exit(2);
}

long number(const std::string& opt, const char* v) {
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(v, &end, 10);
    if (errno || !end || *end || end == v) usageError("bad number for " + opt + ": " + v);
    return n;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) usageError(a + " needs a value");
            return argv[++i];
        };
        try {
            if (a == "--help" || a == "-h") {
                std::cout << kHelp;
                std::exit(0);
            } else if (a == "--device") o.device = value();
            else if (a == "--baud") o.baud = number(a, value());
            else if (a == "--parity") {
                std::string p = value();
                if (p.size() != 1 || std::string("neoms").find(p[0]) == std::string::npos) usageError("bad parity " + p);
                o.parity = p[0];
            } else if (a == "--data") o.data = static_cast<int>(number(a, value()));
            else if (a == "--stop") o.stop = static_cast<int>(number(a, value()));
            else if (a == "--map") {
                auto n = platform::serial::comNumberFromDeviceName(value());
                if (!n) usageError("--map needs COM1..COM99");
                o.map = *n;
            } else if (a == "--map-file") o.mapFile = value();
            else if (a == "--path-file") o.pathFile = value();
            else if (a == "--model") o.frame.model = static_cast<int>(number(a, value()));
            else if (a == "--weight") o.frame.weight = std::stod(value());
            else if (a == "--decimals") o.frame.decimals = static_cast<int>(number(a, value()));
            else if (a == "--status") o.frame.status = simulator::unescape(value());
            else if (a == "--frame") o.customFrame = simulator::unescape(value());
            else if (a == "--garbage") o.garbage = simulator::unescape(value());
            else if (a == "--show-frame") o.showFrame = true;
            else if (a == "--request") {
                std::string r = value();
                o.anyRequest = r == "any";
                o.request = simulator::unescape(r);
                if (o.request.empty()) usageError("empty --request");
            } else if (a == "--continuous") o.continuousMs = number(a, value());
            else if (a == "--delay") o.delayMs = number(a, value());
            else if (a == "--trickle") o.trickle = true;
            else if (a == "--count") o.count = number(a, value());
            else if (a == "--quiet") o.quiet = true;
            else usageError("unknown option " + a);
        } catch (const std::logic_error&) {
            usageError("bad value for " + a);
        }
    }
    if (o.baud <= 0 || o.data < 5 || o.data > 8 || (o.stop != 1 && o.stop != 2)) usageError("bad line settings");
    if (o.continuousMs && *o.continuousMs <= 0) usageError("--continuous needs a positive interval");
    if (o.delayMs < 0 || o.count < 0 || o.frame.decimals < 0 || o.frame.decimals > 6) usageError("bad value");
    return o;
}

// The user's mapping file as the program finds it.
std::string defaultMappingFile() {
    if (const char* f = std::getenv("KORVALIN_COMPORTS"); f && *f) return f;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/korvalin/comports";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.config/korvalin/comports";
    return {};
}

// Adds "COMn=path" to the mapping file for the simulator's lifetime and takes it out
// again at exit, leaving every other line as it was.
class MappingEntry {
public:
    MappingEntry(std::string file, int com, const std::string& path)
        : file_(std::move(file)), line_(platform::serial::comName(com) + "=" + path + "  # scale-simulator") {
        auto lines = readLines();
        lines.push_back(line_);
        std::error_code ec;
        if (auto parent = std::filesystem::path(file_).parent_path(); !parent.empty())
            std::filesystem::create_directories(parent, ec);
        writeLines(lines);
    }
    ~MappingEntry() {
        std::vector<std::string> kept;
        for (auto& l : readLines())
            if (l != line_) kept.push_back(l);
        writeLines(kept);
    }

private:
    std::vector<std::string> readLines() const {
        std::vector<std::string> lines;
        std::ifstream in(file_);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    void writeLines(const std::vector<std::string>& lines) const {
        std::ofstream out(file_, std::ios::trunc);
        for (auto& l : lines) out << l << "\n";
        if (!out) std::cerr << "scale-simulator: cannot write " << file_ << "\n";
    }
    std::string file_, line_;
};

struct Line {
    int fd = -1;          // where frames go and requests come from
    int keepOpen = -1;    // the pty slave, held so its settings stay and reads never fail
    std::string slavePath;
    std::unique_ptr<platform::serial::PortDevice> device;
};

void makeRaw(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return;
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
}

Line openPty() {
    Line l;
    l.fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (l.fd < 0 || ::grantpt(l.fd) != 0 || ::unlockpt(l.fd) != 0 || ::ptsname_r(l.fd, name, sizeof name) != 0) {
        std::perror("scale-simulator: pseudo-terminal");
        std::exit(1);
    }
    l.slavePath = name;
    makeRaw(l.fd);
    l.keepOpen = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (l.keepOpen >= 0) makeRaw(l.keepOpen);
    return l;
}

Line openDevice(const Options& o) {
    using namespace platform::serial;
    Line l;
    std::error_code ec;
    l.device = PortDevice::open(*o.device, ec);
    if (!l.device) {
        std::cerr << "scale-simulator: cannot open " << *o.device << ": " << ec.message() << "\n";
        std::exit(1);
    }
    Parity p = o.parity == 'e' ? Parity::Even : o.parity == 'o' ? Parity::Odd : o.parity == 'm' ? Parity::Mark
             : o.parity == 's' ? Parity::Space : Parity::None;
    if (!l.device->configure({o.baud, p, o.data, o.stop})) {
        std::cerr << "scale-simulator: " << *o.device << " refuses these line settings\n";
        std::exit(1);
    }
    l.fd = l.device->fd();
    return l;
}

bool sleepFor(long ms) {
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!stopRequested && Clock::now() < until)
        std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(20)));
    return !stopRequested;
}

void writeAll(int fd, const std::string& bytes, const Options& o) {
    const int bits = 1 + o.data + (o.parity == 'n' ? 0 : 1) + o.stop;
    const auto perByte = std::chrono::nanoseconds(1'000'000'000LL * bits / o.baud);
    std::size_t done = 0;
    while (done < bytes.size() && !stopRequested) {
        const std::size_t chunk = o.trickle ? 1 : bytes.size() - done;
        ssize_t n = ::write(fd, bytes.data() + done, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            std::perror("scale-simulator: write");
            stopRequested = 1;
            return;
        }
        done += static_cast<std::size_t>(n);
        if (o.trickle) std::this_thread::sleep_for(perByte);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    const std::string frame = o.customFrame ? *o.customFrame : simulator::frameFor(o.frame);
    if (o.showFrame) {
        std::cout << simulator::escape(o.garbage + frame) << "\n";
        return 0;
    }

    struct sigaction sa {};
    sa.sa_handler = onSignal;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Line line = o.device ? openDevice(o) : openPty();
    const std::string path = o.device ? *o.device : line.slavePath;
    std::cout << path << std::endl;
    if (o.pathFile) std::ofstream(*o.pathFile) << path << "\n";
    std::unique_ptr<MappingEntry> entry;
    if (o.map) {
        if (o.device) usageError("--map is for the pseudo-terminal; map a real port in the mapping file");
        std::string file = o.mapFile ? *o.mapFile : defaultMappingFile();
        if (file.empty()) usageError("no mapping file: give --map-file");
        entry = std::make_unique<MappingEntry>(file, *o.map, path);
        if (!o.quiet) std::cerr << platform::serial::comName(*o.map) << " -> " << path << " in " << file << "\n";
    }

    long sent = 0;
    std::string received;
    auto nextFrame = Clock::now();
    auto answer = [&] {
        if (o.delayMs > 0 && !sleepFor(o.delayMs)) return;
        writeAll(line.fd, o.garbage + frame, o);
        ++sent;
        if (!o.quiet) std::cerr << "sent " << simulator::escape(o.garbage + frame) << "\n";
    };

    while (!stopRequested && (o.count == 0 || sent < o.count)) {
        int timeout = -1;
        if (o.continuousMs) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextFrame - Clock::now()).count();
            if (left <= 0) {
                answer();
                nextFrame += std::chrono::milliseconds(*o.continuousMs);
                continue;
            }
            timeout = static_cast<int>(left);
        }
        pollfd p{line.fd, POLLIN, 0};
        int r = ::poll(&p, 1, timeout < 0 ? 200 : std::min(timeout, 200));
        if (r < 0 && errno != EINTR) break;
        if (r <= 0) continue;
        char buf[512];
        ssize_t n = ::read(line.fd, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            // A pty master reads EIO while no slave is open; wait for the next opening.
            if (!sleepFor(20)) break;
            continue;
        }
        received.append(buf, static_cast<std::size_t>(n));
        if (!o.quiet) std::cerr << "received " << simulator::escape(std::string(buf, static_cast<std::size_t>(n))) << "\n";
        if (o.continuousMs) {
            received.clear();
            continue;
        }
        if (o.anyRequest || received.find(o.request) != std::string::npos) {
            received.clear();
            answer();
        } else if (received.size() > 4096) {
            received.erase(0, received.size() - o.request.size());
        }
    }
    // Let the last frame reach the reader before the line goes away.
    if (line.keepOpen >= 0) {
        ::tcdrain(line.fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::close(line.keepOpen);
    }
    if (!o.device) ::close(line.fd);
    return 0;
}
