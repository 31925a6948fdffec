#include "shell/error_log.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "platform/cp1252_literal.h"
#include "shell/identity.h"

namespace korvalin::shell {

using namespace korvalin::literals;

namespace {

constexpr const char* kErrorLogName = "error.log";

void twoDigits(int value, char* out) noexcept {
    out[0] = static_cast<char>('0' + value / 10 % 10);
    out[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

std::string errorLogHead() { return "Erro interno do sistema " + windowTitle() + "\r\nData.: "; }

std::string errorLogTail(std::string_view description) {
    return std::string("\r\nDescrição.: "_w) + std::string(description) + "\r\n";
}

void formatStamp(std::int64_t localSeconds, char* out) noexcept {
    std::int64_t days = localSeconds / 86400;
    std::int64_t rest = localSeconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days since 1970-01-01 to a civil date (proleptic Gregorian calendar), eras of 400
    // years counted from 0000-03-01 so that the leap day ends each year.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    twoDigits(day, out);
    out[2] = '/';
    twoDigits(month, out + 3);
    out[5] = '/';
    twoDigits(static_cast<int>(year / 100 % 100), out + 6);
    twoDigits(static_cast<int>(year % 100), out + 8);
    out[10] = ' ';
    out[11] = '-';
    out[12] = ' ';
    twoDigits(static_cast<int>(rest / 3600), out + 13);
    out[15] = ':';
    twoDigits(static_cast<int>(rest / 60 % 60), out + 16);
    out[18] = ':';
    twoDigits(static_cast<int>(rest % 60), out + 19);
}

std::int64_t utcOffsetAt(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    return local.tm_gmtoff;
}

std::int64_t localSecondsNow() {
    const std::time_t now = std::time(nullptr);
    return static_cast<std::int64_t>(now) + utcOffsetAt(now);
}

bool writeAll(int fd, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void writeErrorLog(std::string_view text, std::string_view onStandardError) noexcept {
    const int saved = errno;
    int fd = ::open(kErrorLogName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    bool written = fd >= 0 && writeAll(fd, text);
    if (fd >= 0 && ::close(fd) != 0) written = false;
    if (!written) writeAll(STDERR_FILENO, onStandardError);
    errno = saved;
}

}  // namespace korvalin::shell
