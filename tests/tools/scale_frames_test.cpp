// The simulator's frames against the reply rules: a status the simulator is told to
// show must reach the rule as the state it names.

#include "scale_frames.h"

#include <gtest/gtest.h>

#include "support/fakes.h"
#include "weighing/reply_rules.h"

namespace korvalin::simulator {
namespace {

TEST(ScaleFrames, StatusOverridesReachTheRuleAsFailures) {
    struct Case {
        int model;
        const char* status;
    };
    const Case cases[] = {{1, "L"}, {5, "G"}, {9, "H"}, {11, "N"}, {11, "S"}, {12, "B"}, {13, "WN-"},
                          {15, "-"}, {18, "N"}, {18, "C"}, {20, "K"}, {23, "s"}, {23, "R"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + " " + c.status);
        testing::FakeServices fx;
        weighing::SelectedScale scale;
        scale.VNUMERO = c.model;
        weighing::WeighingRun run(scale);
        run.CPESO = frameFor({c.model, 1234, 0, std::string(c.status)});
        weighing::applyReplyRule(run);
        EXPECT_EQ(run.VERRO, "S") << escape(run.CPESO);
        EXPECT_EQ(fx.boxes.shown.size(), 1u);
    }
}

TEST(ScaleFrames, NegativeAndDecimalWeights) {
    struct Case {
        int model;
        double weight;
        int decimals;
        double read;
    };
    const Case cases[] = {{2, -1234, 0, -1234}, {15, 1234.5, 1, 1234.5}, {17, 12.345, 3, 12.345}, {16, 123450, 0, 123450}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        testing::FakeServices fx;
        weighing::SelectedScale scale;
        scale.VNUMERO = c.model;
        weighing::WeighingRun run(scale);
        run.CPESO = frameFor({c.model, c.weight, c.decimals, std::nullopt});
        weighing::applyReplyRule(run);
        EXPECT_DOUBLE_EQ(run.VPESO, c.read) << escape(run.CPESO);
    }
}

TEST(ScaleFrames, EscapesRoundTrip) {
    const std::string bytes("\x02" "A\\b\r\n\t\0\xff", 9);
    EXPECT_EQ(escape(bytes), "\\x02A\\\\b\\r\\n\\t\\x00\\xFF");
    EXPECT_EQ(unescape(escape(bytes)), bytes);
}

}  // namespace
}  // namespace korvalin::simulator
