// The main of a test program that shows its windows on a private X server (Xvfb).
#pragma once

#include "tests/support/xserver.h"

#include <QApplication>
#include <cstdio>
#include <gtest/gtest.h>

namespace krvtest {

// Starts an X server with one screen of `screen`'s size, a Qt application on it, then the
// tests; fails when no X server can be started.
inline int RunOnPrivateXServer(int argc, char** argv, QSize screen) {
    XServer display;
    if (!XServer::Available() || !display.Start(screen)) {
        std::fprintf(stderr, "%s: no X server (Xvfb) could be started\n", argv[0]);
        return 1;
    }
    qputenv("DISPLAY", display.Display().toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace krvtest
