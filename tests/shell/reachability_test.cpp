#include "shell/reachability.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace korvalin::shell {
namespace {

// Records what is looked up, answers from fixed tables, and checks the sockets count
// while each lookup runs.
class ReachabilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        before_ = resolver();
        resolver().forward = [this](const std::string& n) {
            calls.push_back("forward " + n);
            countsDuringLookup.push_back(socketsStarted());
            return n == "known.example" || n == "10.1.2.3" ? std::vector<std::string>{"10.1.2.3"}
                                                            : std::vector<std::string>{};
        };
        resolver().reverse = [this](const std::string& n) {
            calls.push_back("reverse " + n);
            return n == "10.9.9.9" ? std::vector<std::string>{n} : std::vector<std::string>{};
        };
    }
    void TearDown() override { resolver() = before_; }

    std::vector<std::string> calls;
    std::vector<int> countsDuringLookup;
    Resolver before_;
};

TEST_F(ReachabilityTest, WhatIsLookedUp) {
    struct Case {
        std::optional<std::string_view> host;
        bool result;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {std::nullopt, false, {"forward " + std::string(kDefaultReachabilityHost)}},
        {"", false, {"forward "}},
        {"known.example", true, {"forward known.example"}},
        {"unknown.invalid", false, {"forward unknown.invalid"}},
        {"10.9.9.9", true, {"reverse 10.9.9.9"}},
        {"10.1.2.3", true, {"reverse 10.1.2.3", "forward 10.1.2.3"}},
        {"10.1.2", false, {"forward 10.1.2"}},
    };
    for (const auto& c : cases) {
        calls.clear();
        EXPECT_EQ(INETESTACONECTADA(c.host), c.result) << c.host.value_or("(missing)");
        EXPECT_EQ(calls, c.calls) << c.host.value_or("(missing)");
        EXPECT_EQ(socketsStarted(), 0) << "the sockets layer is ended on both outcomes";
    }
    EXPECT_THAT(countsDuringLookup, ::testing::Each(1));
}

TEST_F(ReachabilityTest, StartsAreCounted) {
    startSockets();
    EXPECT_TRUE(INETESTACONECTADA("known.example"));
    EXPECT_EQ(socketsStarted(), 1) << "an outer start stays in force";
    endSockets();
    EXPECT_EQ(socketsStarted(), 0);
}

// The system's resolver with names that resolve on the machine itself (no internet).
TEST(Reachability, SystemResolverWithLocalNames) {
    EXPECT_TRUE(INETESTACONECTADA("localhost"));
    EXPECT_TRUE(INETESTACONECTADA("127.0.0.1"));
    EXPECT_FALSE(INETESTACONECTADA("no-such-host.invalid"));
    EXPECT_EQ(socketsStarted(), 0);
}

}  // namespace
}  // namespace korvalin::shell
