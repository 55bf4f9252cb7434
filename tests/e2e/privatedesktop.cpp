/*
 * Brings up the private desktop in order of need: the X server first, then the window manager and
 * tray, then the session bus, which both get its display name. Only when all of them run does this
 * process's own environment point there. AddTo gives the same display to child processes, and Xdo
 * runs xdotool on it.
 */
#include "tests/e2e/desktopuser.h"

#include "tests/support/xserver.h"

#include <cstdio>

namespace krvtest {

PrivateDesktop::PrivateDesktop() = default;
PrivateDesktop::~PrivateDesktop() {
    // The bus is stopped while the X server is still held by x_.
    bus_.Stop();
}

bool PrivateDesktop::Start(QSize screen, bool clerkDesktop) {
    x_ = std::make_unique<XServer>();
    if (!XServer::Available() || !x_->Start(screen)) {
        std::fputs("no X server (Xvfb) could be started\n", stderr);
        return false;
    }
    if (clerkDesktop && (!ClerkDesktop::Available() || !clerk_.Start(x_->Display()))) {
        std::fputs("no window manager (openbox) and tray (trayer) could be started\n", stderr);
        return false;
    }
    if (!bus_.Start(x_->Display())) {
        std::fputs("no session bus (dbus-daemon) could be started\n", stderr);
        return false;
    }
    // Qt reads both when the application object is created, so later changes would not move this
    // process to the new display.
    qputenv("DISPLAY", x_->Display().toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

QString PrivateDesktop::Display() const {
    // Empty before Start; a DesktopUser copies this name when constructed, so it is made after
    // Start.
    return x_ ? x_->Display() : QString();
}

void PrivateDesktop::AddTo(QProcessEnvironment& environment) const {
    environment.insert(QStringLiteral("DISPLAY"), Display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.SessionAddress());
    // As with a screen reader running: the program's windows join the accessibility bus.
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
}

bool DesktopUser::Xdo(const QStringList& arguments) {
    QProcess xdo;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    xdo.setProcessEnvironment(environment);
    xdo.start(QStringLiteral("xdotool"), arguments);
    // Blocks for up to 10 seconds. A timeout, a crash and a non-zero exit code all give false.
    return xdo.waitForFinished(10000) && xdo.exitStatus() == QProcess::NormalExit &&
           xdo.exitCode() == 0;
}

} // namespace krvtest
