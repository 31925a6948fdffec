#include "platform/guarded_buffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace korvalin::platform {
namespace {

TEST(GuardedBuffer, TheWholeRoomIsWritable) {
    GuardedBuffer b(256);
    std::memset(b.data(), 'x', 256);
    EXPECT_EQ(b.bytes(), std::string(256, 'x'));
}

TEST(GuardedBufferDeathTest, AWritePastTheRoomStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GuardedBuffer b(256);
    volatile char* p = b.data();
    EXPECT_DEATH(p[256] = 'x', "");
}

}  // namespace
}  // namespace korvalin::platform
