// Display modes through XRandR on a real X server (Xvfb, started here).
#include "display.h"
#include "ulib.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class DisplayTest : public ::testing::Test {
protected:
    QProcess server;
    void SetUp() override {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
        // A display number of our own, tried until one is free; other tests may start X
        // servers at the same moment, so never take the first free number blindly. Without
        // -noreset the server starts over whenever its last client leaves, and every call
        // here is a client of its own.
        for (int attempt = 0; attempt < 20; ++attempt) {
            const int number = 300 + (getpid() * 7 + attempt * 37) % 600;
            server.start("Xvfb", {QString(":%1").arg(number), "-screen", "0", "1280x720x24",
                                  "-nolisten", "tcp", "-noreset"});
            if (!server.waitForStarted(5000))
                continue;
            // The server is ready for clients once its socket exists.
            const QString socket = QString("/tmp/.X11-unix/X%1").arg(number);
            for (int i = 0; i < 300 && server.state() == QProcess::Running; ++i) {
                if (QFileInfo(socket).exists()) {
                    qputenv("DISPLAY", ":" + QByteArray::number(number));
                    return;
                }
                QThread::msleep(10);
            }
            server.kill();
            server.waitForFinished(5000);
        }
        FAIL() << "no X server could be started";
    }
    void TearDown() override {
        qunsetenv("DISPLAY");
        server.terminate();
        server.waitForFinished(5000);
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
