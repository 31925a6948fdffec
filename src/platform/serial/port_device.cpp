#include "platform/serial/port_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/serial/custom_baud.h"
#include "platform/stop_request.h"

namespace korvalin::platform::serial {

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

// Rates that termios names; the others of the standard set go through termios2.
speed_t speedConstant(long baud) {
    switch (baud) {
        case 110: return B110;
        case 300: return B300;
        case 600: return B600;
        case 1200: return B1200;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        default: return B0;
    }
}

tcflag_t sizeFlag(int dataBits) {
    switch (dataBits) {
        case 5: return CS5;
        case 6: return CS6;
        case 7: return CS7;
        default: return CS8;
    }
}

}  // namespace

bool isStandardBaudRate(long baud) {
    switch (baud) {
        case 110: case 300: case 600: case 1200: case 2400: case 4800: case 9600: case 14400:
        case 19200: case 38400: case 56000: case 57600: case 115200: case 128000: case 256000:
            return true;
        default:
            return false;
    }
}

std::unique_ptr<PortDevice> PortDevice::open(const std::string& path, std::error_code& ec) {
    ec.clear();
    // O_NONBLOCK: without it a tty open may wait for carrier detect.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        ec = lastError();
        return nullptr;
    }
    if (!::isatty(fd)) {
        ::close(fd);
        ec = std::make_error_code(std::errc::not_a_stream);
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ec = errno == EWOULDBLOCK ? std::make_error_code(std::errc::device_or_resource_busy) : lastError();
        ::close(fd);
        return nullptr;
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        ec = lastError();
        ::close(fd);
        return nullptr;
    }
    // Pseudo-terminals have no modem lines and answer ENOTTY; that is no failure.
    int dtr = TIOCM_DTR;
    (void)::ioctl(fd, TIOCMBIS, &dtr);
    ::tcflush(fd, TCIOFLUSH);
    return std::unique_ptr<PortDevice>(new PortDevice(fd, path));
}

PortDevice::~PortDevice() {
    // The exclusive flag can outlive this descriptor on a tty that stays open elsewhere
    // (a pty whose far end is still open): clear it so the next opening is not refused.
    ::ioctl(fd_, TIOCNXCL);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
}

bool PortDevice::configure(const LineSettings& s) {
    if (!isStandardBaudRate(s.baud) || s.dataBits < 5 || s.dataBits > 8 || (s.stopBits != 1 && s.stopBits != 2))
        return false;
    termios t {};
    if (::tcgetattr(fd_, &t) != 0) return false;
    t.c_iflag = IGNBRK;
    t.c_oflag = 0;
    t.c_lflag = 0;
    t.c_cflag = CREAD | CLOCAL | HUPCL | sizeFlag(s.dataBits);
    if (s.stopBits == 2) t.c_cflag |= CSTOPB;
    switch (s.parity) {
        case Parity::None: break;
        case Parity::Even: t.c_cflag |= PARENB; break;
        case Parity::Odd: t.c_cflag |= PARENB | PARODD; break;
        case Parity::Mark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
        case Parity::Space: t.c_cflag |= PARENB | CMSPAR; break;
    }
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    speed_t speed = speedConstant(s.baud);
    const bool named = speed != B0;
    if (!named) speed = B38400;  // placeholder until termios2 sets the real rate
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0) return false;
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) return false;
    if (!named) return setCustomBaudRate(fd_, s.baud);
    // tcsetattr succeeds when any part was taken; the baud rate must have been.
    termios back {};
    if (::tcgetattr(fd_, &back) != 0) return false;
    return ::cfgetospeed(&back) == speed;
}

long PortDevice::writeAll(std::string_view bytes, std::chrono::milliseconds limit) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + limit;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return -1;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) return -1;
        // A stop request ends the program from inside this wait rather than after it.
        pollfd p{fd_, POLLOUT, 0};
        if (pollOrStop(&p, 1, static_cast<double>(left)) < 0) return -1;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return -1;
    }
    return static_cast<long>(done);
}

long PortDevice::readAvailable(char* into, std::size_t max) {
    if (max == 0) return 0;
    for (;;) {
        ssize_t n = ::read(fd_, into, max);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return 0;
        return -1;
    }
}

void PortDevice::discardQueues() { ::tcflush(fd_, TCIOFLUSH); }

}  // namespace korvalin::platform::serial
