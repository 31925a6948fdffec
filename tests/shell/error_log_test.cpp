#include "shell/error_log.h"

#include <ctime>
#include <gtest/gtest.h>

namespace korvalin::shell {
namespace {

std::string stamp(std::int64_t seconds) {
    char out[kStampLength];
    formatStamp(seconds, out);
    return std::string(out, kStampLength);
}

// The fatal-signal handler cannot call the C library's calendar; its own must agree with it.
TEST(ErrorLog, StampAgreesWithTheCalendar) {
    EXPECT_EQ(stamp(0), "01/01/1970 - 00:00:00");
    EXPECT_EQ(stamp(1297074030), "07/02/2011 - 10:20:30");
    EXPECT_EQ(stamp(951782400), "29/02/2000 - 00:00:00");  // a leap day of a century
    EXPECT_EQ(stamp(4107542399), "28/02/2100 - 23:59:59");  // 2100 has none
    EXPECT_EQ(stamp(946684799), "31/12/1999 - 23:59:59");
    // Every 9999,999 seconds from 1970 to 2100: all months, leap years, times of day.
    for (std::int64_t s = 0; s < 4102444800; s += 9999999) {
        std::time_t t = static_cast<std::time_t>(s);
        std::tm utc{};
        gmtime_r(&t, &utc);
        char expected[32];
        std::strftime(expected, sizeof expected, "%d/%m/%Y - %H:%M:%S", &utc);
        ASSERT_EQ(stamp(s), expected) << s;
    }
}

}  // namespace
}  // namespace korvalin::shell
