#include "platform/guarded_buffer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

namespace korvalin::platform {
namespace {

const std::ptrdiff_t kPage = sysconf(_SC_PAGESIZE);

TEST(GuardedBuffer, TheWholeRoomAndTheRestOfItsPageAreWritable) {
    GuardedBuffer b(256);
    std::memset(b.data(), 'x', 256);
    EXPECT_EQ(b.bytes(), std::string(256, 'x'));
    // Below the block, down to the start of its page, nothing else lives.
    std::memset(b.data() - (kPage - 256), 'y', kPage - 256);
    EXPECT_EQ(b.bytes(), std::string(256, 'x'));
}

TEST(GuardedBufferDeathTest, AWritePastTheRoomStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GuardedBuffer b(256);
    volatile char* p = b.data();
    EXPECT_DEATH(p[256] = 'x', "");
}

TEST(GuardedBufferDeathTest, AWriteBelowTheBlocksPageStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GuardedBuffer b(256);
    volatile char* p = b.data();
    EXPECT_DEATH(p[-(kPage - 256) - 1] = 'x', "");
    EXPECT_DEATH(p[-4000] = 'x', "");
}

}  // namespace
}  // namespace korvalin::platform
