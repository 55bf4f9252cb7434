// The desktop as assistive technology sees it: a private session bus for the programs a test
// starts on its X server, and, over the accessibility bus (AT-SPI) that the bus launcher starts
// on it, their windows and controls with their names, roles, states and places on the screen.
// A test finds a window by its title and a button by its text this way, reads a message box,
// and then drives them with the real mouse and keyboard.
#pragma once

#include <QDBusConnection>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace krvtest {

// One object of an application's accessible tree.
struct Accessible {
    QString service;
    QString path;
    bool operator==(const Accessible&) const = default;
};

class AccessibilityBus {
public:
    AccessibilityBus() = default;
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;
    ~AccessibilityBus() { Stop(); }

    // Starts a session bus of its own for programs on `display`.
    bool Start(const QString& display);
    // What a program started by the test gets as DBUS_SESSION_BUS_ADDRESS.
    QString SessionAddress() const { return sessionAddress_; }
    // Ends the session bus; the accessibility bus and its registry end with it.
    void Stop();

    // The applications that joined the accessibility bus. Empty while there is none.
    QList<Accessible> Applications();
    QString Name(const Accessible& object);
    // AT-SPI's role name: "frame", "dialog", "alert", "push button", "page tab", "label"...
    QString Role(const Accessible& object);
    QList<Accessible> Children(const Accessible& object);
    // In screen coordinates.
    QRect Extents(const Accessible& object);
    // The object is on the screen (visible, and its window mapped).
    bool Showing(const Accessible& object);
    // The object takes input (a button that is not greyed out).
    bool Enabled(const Accessible& object);
    // The names of the object's actions ("Press", "SetFocus"...).
    QStringList Actions(const Accessible& object);
    // Runs the object's action called `name` as a screen reader does; false when it has none.
    bool DoAction(const Accessible& object, const QString& name);

    // Depth first below `root`, `root` included.
    QList<Accessible> FindAll(const Accessible& root,
                              const std::function<bool(const Accessible&)>& match);
    std::optional<Accessible> Find(const Accessible& root,
                                   const std::function<bool(const Accessible&)>& match);
    // The showing windows of the application called `application` whose title is `title`.
    QList<Accessible> Windows(const QString& application, const QString& title);

private:
    bool connectAccessibility();
    QVariant call(const Accessible& object, const QString& interface, const QString& method,
                  const QVariantList& arguments = {});
    QVariant property(const Accessible& object, const QString& name);
    // The first word of the object's state bits; 0 when it cannot be read.
    uint state(const Accessible& object);

    QProcess daemon_;
    QString sessionAddress_;
    QString connectionName_;
    bool connected_ = false;
};

} // namespace krvtest
