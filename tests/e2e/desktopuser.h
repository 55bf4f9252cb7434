// A private desktop and a user at it. The desktop: an X server of its own with a session bus
// whose accessibility bus its programs join. The user finds windows and controls through that
// bus, moves the real pointer and presses real keys (xdotool), and looks at the screen (grabs
// of the whole X screen). Shared by the end-to-end tests of the client and its benchmarks.
#pragma once

#include "tests/e2e/accessibility.h"
#include "tests/support/clerkdesktop.h"

#include <QImage>
#include <QPoint>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace krvtest {

class XServer;

// An X server with a clerk's window manager and notification area, and a session bus for the
// programs on it; this process draws on it too (DISPLAY and the xcb platform are set for it, so
// Start comes before the application object).
class PrivateDesktop {
public:
    PrivateDesktop();
    ~PrivateDesktop();

    // False, with the reason on standard error, when Xvfb, openbox, trayer or dbus-daemon
    // cannot be started. A bare X server, without window manager and tray, when asked.
    bool Start(QSize screen, bool clerkDesktop = true);
    QString Display() const;
    AccessibilityBus& Bus() { return bus_; }
    ClerkDesktop& Clerk() { return clerk_; }
    // What a program started on this desktop needs in its environment to join it, the
    // accessibility bus included.
    void AddTo(QProcessEnvironment& environment) const;

private:
    std::unique_ptr<XServer> x_;
    ClerkDesktop clerk_;
    AccessibilityBus bus_;
};

class DesktopUser {
public:
    explicit DesktopUser(PrivateDesktop& desktop)
        : display_(desktop.Display()), bus_(desktop.Bus()) {}

    AccessibilityBus& Bus() { return bus_; }

    // xdotool with these arguments on the display; true when it succeeded.
    bool Xdo(const QStringList& arguments);
    bool Click(const QPoint& where);
    bool Click(const Accessible& object);
    bool MoveTo(const QPoint& where);
    bool Key(const QString& key);
    // A press and release of the first button where the pointer is, through XTest; returns once
    // the X server has taken both (no program to start: for timings that begin at the click).
    bool ClickHere();

    // The showing window of `application` titled `title` that holds an object `holds` takes;
    // waits up to `timeoutMs`.
    std::optional<Accessible> WaitForWindow(const QString& application, const QString& title,
                                            const std::function<bool(const Accessible&)>& holds,
                                            int timeoutMs);
    // The first object below `root` with this role and name.
    std::optional<Accessible> Control(const Accessible& root, const QString& role,
                                      const QString& name);
    // Names of the objects below `root` with this role, in the tree's order.
    QStringList Names(const Accessible& root, const QString& role);

    // The whole X screen as it shows now.
    static QImage Screen();
    // Where `picture` shows on `screen` whole and unchanged, found by its top left 32 x 32
    // pixels; none when it does not show (or not all of it).
    static std::optional<QPoint> FindPicture(const QImage& screen, const QImage& picture);
    // Waits until `picture` shows on the screen; its place then.
    static std::optional<QPoint> WaitForPicture(const QImage& picture, int timeoutMs);

private:
    QString display_;
    AccessibilityBus& bus_;
};

} // namespace krvtest
