#include "weighing/reply_rules.h"

#include <gtest/gtest.h>

#include "platform/cp1252_literal.h"
#include "support/fakes.h"

namespace korvalin::weighing {
namespace {

using namespace korvalin::literals;
using korvalin::testing::FakeServices;

TEST(ReplyRules, DefaultRuleCutsAfterTheFirstD) {
    FakeServices fx;
    SelectedScale scale;
    scale.VNUMERO = 2;
    WeighingRun run(scale);
    run.CPESO = "D 001234";
    applyReplyRule(run);
    EXPECT_EQ(run.VPESO, 1234);
    EXPECT_EQ(run.VERRO, "N");
    EXPECT_TRUE(fx.boxes.shown.empty());
}

}  // namespace
}  // namespace korvalin::weighing
