#include "shell/busy_window.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace korvalin::shell {
namespace {

using korvalin::testing::FakeServices;

TEST(BusyWindow, OpensWithDefaultTextAndRunsMessagesBeforeTheText) {
    FakeServices fx;
    BusyHandle h;
    MSGRUN(h);
    ASSERT_EQ(fx.busyWindows.windows.size(), 1u);
    EXPECT_EQ(fx.busyWindows.windows[0]->texts.back(), "Aguarde em processamento....");
    EXPECT_EQ(fx.events.calls, 1);
}

TEST(BusyWindow, StateTable) {
    FakeServices fx;
    BusyHandle h;
    FIM_RUN(h);  // empty handle: nothing
    EXPECT_TRUE(fx.busyWindows.windows.empty());

    MSGRUN(h, "Buscando");
    HW_ATUALIZA_DIALOGO(h, "linha 2");
    EXPECT_EQ(fx.busyWindows.windows[0]->texts.back(), "linha 2");

    FIM_RUN(h);
    FIM_RUN(h);  // second close does nothing
    EXPECT_EQ(fx.busyWindows.windows[0]->closeCalls, 1);
    EXPECT_TRUE(h.window);  // the handle keeps the closed window

    int before = fx.events.calls;
    HW_ATUALIZA_DIALOGO(h, "depois");  // messages run, the text shows nowhere
    EXPECT_EQ(fx.events.calls, before + 1);
    EXPECT_EQ(fx.busyWindows.windows[0]->texts.back(), "linha 2");
}

TEST(BusyWindow, CloseBoxThenLaterCallsShowNothing) {
    FakeServices fx;
    BusyHandle h;
    MSGRUN(h, "x");
    fx.busyWindows.closeBoxOnNewest();
    HW_ATUALIZA_DIALOGO(h, "y");
    FIM_RUN(h);
    EXPECT_EQ(fx.busyWindows.windows[0]->closeCalls, 0);
    EXPECT_EQ(fx.busyWindows.windows[0]->texts.back(), "x");
}

}  // namespace
}  // namespace korvalin::shell
