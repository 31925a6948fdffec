// The program's own roads: inside a remote-desktop session every model is read through
// the serial-port class.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "support/fake_sercomm.h"
#include "support/fakes.h"
#include "support/pty_pair.h"
#include "weighing/weighing_loop.h"

namespace korvalin::weighing {
namespace {

using testing::FakeSerComm;
using testing::FakeServices;
using testing::ScopedEnv;
using text::Number;

TEST(RealRoads, InsideARemoteDesktopSessionEveryModelGoesTheRemoteRoad) {
    ScopedEnv session("XRDP_SESSION", "1");
    ScopedEnv display("DISPLAY", ":10.0");
    for (double model : {1.0, 7.0, 19.0, 23.0}) {
        FakeServices fx;
        FakeSerComm lib;
        lib.onBytesAvailable = [](FakeSerComm::Port& p) {
            if (p.incoming.empty()) p.incoming = "  +00125\r\n";
        };
        TestDialogState dialog;
        SelectedScale& s = dialog.scale;
        s.VNUMERO = Number(model, 2, 0);
        s.VDIVISOR = Number(1, 5, 0);
        s.VPORTA = Number(3, 2, 0);
        s.VBAUD = Number(9600, 6, 0);
        s.VWORDBIT = Number(7, 1, 0);
        s.VSTOPBIT = Number(1, 1, 0);
        s.VMILESEG = Number(50, 5, 0);
        s.VTOTALBIT = Number(300, 3, 0);  // never complete: the road gives up with no signal
        BUSCA_PESO(dialog, realRoads());

        ASSERT_EQ(lib.ports.size(), 1u) << model;
        const auto& calls = lib.lastCalls();
        EXPECT_EQ(calls.front(), "SetComPort(COM3)");
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetByteSize(7)"), 1);
        EXPECT_TRUE(std::none_of(calls.begin(), calls.end(),
                                 [](const std::string& c) { return c.rfind("SetParity", 0) == 0; }))
            << model;
        EXPECT_EQ(calls.back(), "CloseCommPort");
        // No signal after 30,001 polls; No to the question ends the run.
        ASSERT_EQ(fx.boxes.shown.size(), 1u) << model;
        EXPECT_EQ(fx.boxes.shown[0].kind, testing::BoxKind::Question);
    }
}

TEST(RealRoads, OutsideOneNoModelTouchesTheSerialLibrary) {
    ScopedEnv session("XRDP_SESSION", "");
    ScopedEnv display("DISPLAY", ":0");
    ScopedEnv com("KORVALIN_COM3", "/nonexistent/tty");
    FakeServices fx;
    FakeSerComm lib;
    TestDialogState dialog;
    SelectedScale& s = dialog.scale;
    s.VNUMERO = Number(1, 2, 0);
    s.VDIVISOR = Number(1, 5, 0);
    s.VPORTA = Number(3, 2, 0);
    s.VBAUD = Number(9600, 6, 0);
    s.VWORDBIT = Number(8, 1, 0);
    s.VSTOPBIT = Number(1, 1, 0);
    s.VMILESEG = Number(50, 5, 0);
    s.VTOTALBIT = Number(5, 3, 0);
    BUSCA_PESO(dialog, realRoads());
    EXPECT_TRUE(lib.ports.empty());
    ASSERT_FALSE(fx.boxes.shown.empty());  // the direct road reports the port it cannot open
}

}  // namespace
}  // namespace korvalin::weighing
