// Display modes through XRandR on a real X server (Xvfb, started here).
#include "platform/display/display.h"
#include "shared/ulib.h"
#include "tests/support/xserver.h"

#include <gtest/gtest.h>

namespace {

class DisplayTest : public ::testing::Test {
protected:
    krvtest::XServer server;
    void SetUp() override {
        if (!krvtest::XServer::Available())
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(server.Start()) << "no X server could be started";
        qputenv("DISPLAY", server.Display().toUtf8());
    }
    void TearDown() override {
        qunsetenv("DISPLAY");
        server.Stop();
    }
};

TEST_F(DisplayTest, ReadsAndSetsModesOfExistingMonitorsOnly) {
    krv::DisplayMode mode;
    ASSERT_TRUE(krv::ReadDisplayMode(0, &mode));
    EXPECT_EQ(mode.width, 1280);
    EXPECT_EQ(mode.height, 720);
    EXPECT_EQ(mode.bitsPerPixel, 32);
    EXPECT_TRUE(SetDisplayMode(0, 1280, 720, 32));
    EXPECT_FALSE(SetDisplayMode(0, 1280, 720, 48)); // the depth cannot grow
    EXPECT_FALSE(SetDisplayMode(0, 1234, 567, 32)); // no such mode
    EXPECT_FALSE(SetDisplayMode(1, 1280, 720, 32)); // no such monitor
    ASSERT_TRUE(krv::ReadDisplayMode(0, &mode));
    EXPECT_EQ(mode.width, 1280); // a refused change changed nothing
    EXPECT_FALSE(krv::ReadDisplayMode(1, &mode));
}

} // namespace
