/*
 * Runs a private dbus-daemon and asks the accessibility bus behind it about programs' objects.
 * Start must succeed first, since it reads the address that the first query needs to connect.
 * Queries go through call, which blocks until a reply or a timeout and gives an empty QVariant on
 * failure; the readers turn that into an empty list, name or rectangle, or into false. A failed
 * query therefore looks the same as an object with nothing to report.
 */
#include "tests/e2e/accessibility.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QProcessEnvironment>

namespace krvtest {

namespace {

// Limits each call on its own: a walk over many objects of a hung program can wait this long for
// each one.
constexpr int kCallTimeoutMs = 3000;
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
// AT-SPI's path for "no object"; references drops it, so callers never query it.
const QString kNullPath = QStringLiteral("/org/a11y/atspi/null");
// AT-SPI's state bits (the first word of GetState).
constexpr int kStateEnabled = 8;
// Tested as 1u << 25, which is 0x02000000 in a 32-bit word.
constexpr int kStateShowing = 25;

// An a(so) of object references.
QList<Accessible> references(const QVariant& value) {
    QList<Accessible> result;
    if (!value.canConvert<QDBusArgument>())
        return result;
    // The reads must follow the reply's signature, an array of (service, path) structures, because
    // QDBusArgument is a forward-only cursor.
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        Accessible object;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> object.service >> path;
        argument.endStructure();
        object.path = path.path();
        if (object.path != kNullPath)
            result.append(object);
    }
    argument.endArray();
    return result;
}

} // namespace

bool AccessibilityBus::Start(const QString& display) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Programs that the bus activates inherit the daemon's environment, so the display has to be
    // set before the daemon starts.
    environment.insert(QStringLiteral("DISPLAY"), display);
    daemon_.setProcessEnvironment(environment);
    // Its notes on activating the accessibility bus would only crowd a test's output.
    daemon_.setStandardErrorFile(QProcess::nullDevice());
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(5000))
        return false;
    QDeadlineTimer deadline(5000);
    // Waits in slices of 100 ms for the address line, and stops early if the daemon exits. With no
    // line, the address stays empty and Start returns false.
    while (!daemon_.canReadLine() && !deadline.hasExpired() && daemon_.state() == QProcess::Running)
        daemon_.waitForReadyRead(100);
    sessionAddress_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    // Qt registers connections by name for the whole process; the object's own address keeps two
    // live instances apart.
    connectionName_ = QStringLiteral("krvtest-a11y-%1").arg(reinterpret_cast<quintptr>(this));
    return !sessionAddress_.isEmpty();
}

void AccessibilityBus::Stop() {
    // Connections are dropped before the daemon ends, and by name, because Qt's registry holds
    // them until disconnectFromBus.
    if (connected_) {
        QDBusConnection::disconnectFromBus(connectionName_);
        QDBusConnection::disconnectFromBus(connectionName_ + QStringLiteral("-session"));
        connected_ = false;
    }
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        // A daemon that ignores the polite request for five seconds is killed; the second wait
        // collects it, and returns at once if it has already finished.
        if (!daemon_.waitForFinished(5000))
            daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    sessionAddress_.clear();
}

// Connects on demand and keeps the result. A failure leaves connected_ false, so the next query
// tries again; a test can therefore poll while the bus is still coming up.
bool AccessibilityBus::connectAccessibility() {
    if (connected_)
        return true;
    if (sessionAddress_.isEmpty())
        return false;
    // The session bus starts the accessibility bus on the first request for its address.
    QDBusConnection session = QDBusConnection::connectToBus(
        sessionAddress_, connectionName_ + QStringLiteral("-session"));
    const QDBusMessage reply =
        session.call(QDBusMessage::createMethodCall(
                         QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                         QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
                     QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // The reply's only use is its address: queries go over this second connection, not over the
    // session bus.
    const QDBusConnection bus =
        QDBusConnection::connectToBus(reply.arguments().at(0).toString(), connectionName_);
    connected_ = bus.isConnected();
    return connected_;
}

// Returns just the first value of the reply. A method that answers with no value gives the same
// empty QVariant as an error or a timeout.
QVariant AccessibilityBus::call(const Accessible& object, const QString& interface,
                                const QString& method, const QVariantList& arguments) {
    if (!connectAccessibility())
        return {};
    QDBusMessage message =
        QDBusMessage::createMethodCall(object.service, object.path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply =
        QDBusConnection(connectionName_).call(message, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().at(0);
}

QVariant AccessibilityBus::property(const Accessible& object, const QString& name) {
    const QVariant value = call(object, QStringLiteral("org.freedesktop.DBus.Properties"),
                                QStringLiteral("Get"), {kAccessible, name});
    // Properties.Get wraps its value in a D-Bus variant, which is unpacked here; an empty reply
    // unpacks to an invalid QVariant.
    return value.value<QDBusVariant>().variant();
}

QList<Accessible> AccessibilityBus::Applications() {
    // The registry's root object has the applications as its children, so listing them is an
    // ordinary Children query.
    return Children({QStringLiteral("org.a11y.atspi.Registry"),
                     QStringLiteral("/org/a11y/atspi/accessible/root")});
}

QString AccessibilityBus::Name(const Accessible& object) {
    return property(object, QStringLiteral("Name")).toString();
}

QString AccessibilityBus::Role(const Accessible& object) {
    return call(object, kAccessible, QStringLiteral("GetRoleName")).toString();
}

QList<Accessible> AccessibilityBus::Children(const Accessible& object) {
    return references(call(object, kAccessible, QStringLiteral("GetChildren")));
}

QRect AccessibilityBus::Extents(const Accessible& object) {
    // The 0 selects screen coordinates. Its u suffix matters: the method expects an unsigned D-Bus
    // integer, and a plain 0 would be sent as a signed one.
    const QVariant value = call(object, QStringLiteral("org.a11y.atspi.Component"),
                                QStringLiteral("GetExtents"), {QVariant::fromValue(0u)});
    if (!value.canConvert<QDBusArgument>())
        return {};
    const QDBusArgument argument = value.value<QDBusArgument>();
    int x = 0, y = 0, width = 0, height = 0;
    argument.beginStructure();
    argument >> x >> y >> width >> height;
    argument.endStructure();
    return QRect(x, y, width, height);
}

bool AccessibilityBus::Showing(const Accessible& object) {
    return state(object) & (1u << kStateShowing);
}

bool AccessibilityBus::Enabled(const Accessible& object) {
    return state(object) & (1u << kStateEnabled);
}

QStringList AccessibilityBus::Actions(const Accessible& object) {
    const QVariant value =
        call(object, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions"));
    QStringList names;
    if (!value.canConvert<QDBusArgument>())
        return names;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString name, description, keys;
        argument.beginStructure();
        argument >> name >> description >> keys;
        argument.endStructure();
        // Every name is kept, even an empty one, because DoAction uses a name's position in this
        // list as the action's index.
        names << name;
    }
    argument.endArray();
    return names;
}

bool AccessibilityBus::DoAction(const Accessible& object, const QString& name) {
    // AT-SPI runs actions by number, so the name is looked up afresh on each call; the first of
    // equal names wins. With names "Press" and "SetFocus", "SetFocus" gives index 1. An unknown
    // name gives -1 and nothing is sent.
    const qsizetype index = Actions(object).indexOf(name);
    return index >= 0 && call(object, QStringLiteral("org.a11y.atspi.Action"),
                              QStringLiteral("DoAction"), {QVariant::fromValue(int(index))})
                             .toBool();
}

uint AccessibilityBus::state(const Accessible& object) {
    const QVariant value = call(object, kAccessible, QStringLiteral("GetState"));
    if (!value.canConvert<QDBusArgument>())
        return 0;
    const QDBusArgument argument = value.value<QDBusArgument>();
    QList<uint> words;
    argument.beginArray();
    while (!argument.atEnd()) {
        uint word = 0;
        argument >> word;
        words.append(word);
    }
    argument.endArray();
    // Flags 0 to 31 are in the first word, which covers both constants above. An empty array gives
    // 0, so no state reads as set.
    return words.value(0);
}

// A parent comes before its children in the result, and a match does not end the descent, so
// matches nested in matches are listed too. Each object visited costs a Children call besides
// whatever match asks.
QList<Accessible> AccessibilityBus::FindAll(const Accessible& root,
                                            const std::function<bool(const Accessible&)>& match) {
    QList<Accessible> found;
    if (match(root))
        found.append(root);
    for (const Accessible& child : Children(root))
        found += FindAll(child, match);
    return found;
}

std::optional<Accessible>
AccessibilityBus::Find(const Accessible& root,
                       const std::function<bool(const Accessible&)>& match) {
    if (match(root))
        return root;
    // Stops at the first match in the order FindAll would list them, leaving later branches
    // unqueried.
    for (const Accessible& child : Children(root))
        if (std::optional<Accessible> found = Find(child, match))
            return found;
    return std::nullopt;
}

QList<Accessible> AccessibilityBus::Windows(const QString& application, const QString& title) {
    QList<Accessible> windows;
    // Goes through all applications, since several running programs may share a name. Only their
    // direct children are considered, so a title deeper in the tree is not found.
    for (const Accessible& app : Applications()) {
        if (Name(app) != application)
            continue;
        for (const Accessible& window : Children(app))
            if (Name(window) == title && Showing(window))
                windows.append(window);
    }
    return windows;
}

} // namespace krvtest
