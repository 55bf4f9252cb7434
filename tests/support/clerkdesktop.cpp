// Xlib stays in this file: its macros (None, Bool, Status...) would clash with Qt's names.
#include "tests/support/clerkdesktop.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/prctl.h>

namespace krvtest {

namespace {

// A window that went away between two requests is no failure of the desktop's.
int ignoreErrors(Display*, XErrorEvent*) {
    // Xlib's default handler ends the process on an error. Returning instead leaves the failed
    // request to report itself, as XGetWindowAttributes does with 0, and Xlib ignores the value
    // returned here.
    return 0;
}

// The condition is tested before the clock, so one that already holds succeeds whatever the
// timeout. Between tests the thread sleeps and handles no Qt events.
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace

// The connection and the Xlib calls made over it. `display` stays null until Start opens it, and
// the methods below need it open.
struct ClerkDesktop::X {
    Display* display = nullptr;

    ~X() {
        if (display)
            XCloseDisplay(display);
    }
    // False lets the server create a name it doesn't know yet, so there is a value to compare with
    // or wait for before any program has used it.
    Atom atom(const char* name) const { return XInternAtom(display, name, False); }
    Window root() const { return DefaultRootWindow(display); }

    // The 32-bit items of a property, at most `most`.
    QList<unsigned long> longs(Window window, const char* name, Atom type, long most = 64) const {
        QList<unsigned long> items;
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Xlib hands over 32-bit items as an array of unsigned long, 8 bytes each on 64-bit Linux,
        // hence the cast below. A property that is missing or of another type than `type` gives no
        // items, so the list stays empty.
        if (XGetWindowProperty(display, window, atom(name), 0, most, False, type, &actual, &format,
                               &count, &after, &data) == Success &&
            data && format == 32)
            for (unsigned long i = 0; i < count; ++i)
                items << reinterpret_cast<unsigned long*>(data)[i];
        // Xlib allocates the buffer even for a property without items, so it is freed whatever the
        // count or format.
        if (data)
            XFree(data);
        return items;
    }
    bool has(Window window, const char* name) const {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Asking for a missing property also succeeds, but with the type None (0), so the type
        // decides. A property that exists without items counts as present.
        const bool found =
            XGetWindowProperty(display, window, atom(name), 0, 1, False, AnyPropertyType, &actual,
                               &format, &count, &after, &data) == Success &&
            actual != 0;
        if (data)
            XFree(data);
        return found;
    }
    bool viewable(Window window) const {
        XWindowAttributes attributes;
        // IsViewable needs every ancestor mapped too: a window mapped inside an unmapped frame is
        // not viewable. The call gives 0 for a window that is gone.
        return XGetWindowAttributes(display, window, &attributes) &&
               attributes.map_state == IsViewable;
    }
    QRect place(Window window) const {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes))
            return {};
        int x = 0, y = 0;
        Window child = 0;
        // The attributes' own x and y are relative to the parent, which is the frame once the
        // window manager has reparented the window. A client at (1, 20) in a borderless frame at
        // (100, 50) comes out at (101, 70).
        XTranslateCoordinates(display, window, root(), 0, 0, &x, &y, &child);
        return {x, y, attributes.width, attributes.height};
    }
    // Every viewable window below `window` that `match` takes.
    void walk(Window window, const std::function<bool(Window)>& match, QList<Window>& found) const {
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count))
            return;
        for (unsigned i = 0; i < count; ++i) {
            // Leaving out the whole subtree loses nothing, since no window below an unviewable one
            // can be viewable.
            if (!viewable(children[i]))
                continue;
            if (match(children[i]))
                found << children[i];
            // A window that matched is searched as well, so matches inside it are listed after it.
            walk(children[i], match, found);
        }
        if (children)
            XFree(children);
    }
    void clientMessage(Window window, const char* type, QList<long> data) const {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom(type);
        event.xclient.format = 32;
        // A format 32 message carries five items; those not given stay 0 from the initialisation
        // above.
        for (int i = 0; i < data.size() && i < 5; ++i)
            event.xclient.data.l[i] = data[i];
        // The event goes to the root window with these masks because the window manager listens
        // there; the window meant is named inside the event. Nothing waits for the window manager
        // to act, so callers have to poll State for the effect.
        XSendEvent(display, root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XFlush(display);
    }
};

// "hidden" and "maximised" appear only when set; the other words always have a value. A default
// state reads "unmapped withdrawn inactive".
QString ClerkWindowState::Text() const {
    QStringList words;
    words << (mapped ? QStringLiteral("mapped") : QStringLiteral("unmapped"));
    words << (wmState == 1   ? QStringLiteral("normal")
              : wmState == 3 ? QStringLiteral("iconic")
                             : QStringLiteral("withdrawn"));
    if (hidden)
        words << QStringLiteral("hidden");
    if (maximised)
        words << QStringLiteral("maximised");
    words << (active ? QStringLiteral("active") : QStringLiteral("inactive"));
    return words.join(u' ');
}

ClerkDesktop::ClerkDesktop() : x_(std::make_unique<X>()) {}

ClerkDesktop::~ClerkDesktop() {
    // Ends the programs before the members go: config_, which holds openbox's settings, is removed
    // after that, and the X connection closes last.
    Stop();
}

bool ClerkDesktop::Available() {
    return !QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty();
}

bool ClerkDesktop::Start(const QString& display) {
    // The handler holds for the whole process, not just for this connection.
    XSetErrorHandler(ignoreErrors);
    x_->display = XOpenDisplay(display.toLatin1().constData());
    if (!x_->display || !config_.isValid()) {
        std::fprintf(stderr, "the desktop %s cannot be opened\n", qPrintable(display));
        return false;
    }
    // The window manager's own settings, but windows minimise at once instead of in steps.
    QFile settings(QStringLiteral("/etc/xdg/openbox/rc.xml"));
    const QString rc = config_.filePath(QStringLiteral("rc.xml"));
    QFile own(rc);
    // The replacement is a plain text match: settings without that exact element are copied
    // unchanged, and that is no failure.
    if (!settings.open(QIODevice::ReadOnly) || !own.open(QIODevice::WriteOnly) ||
        own.write(settings.readAll().replace("<animateIconify>yes</animateIconify>",
                                             "<animateIconify>no</animateIconify>")) < 0) {
        std::fputs("openbox's settings cannot be read\n", stderr);
        return false;
    }
    // Writes out what is still buffered, so that openbox reads the complete file when it starts
    // below.
    own.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    // Nothing of the desktop's goes into the user's folders.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), config_.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), config_.path());
    for (QProcess* process : {&windowManager_, &tray_}) {
        process->setProcessEnvironment(environment);
        // They end with the test, also with one that crashed: they share its standard error,
        // and whatever reads that waits for them.
        process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
    }
    windowManager_.start(QStringLiteral("openbox"),
                         {QStringLiteral("--sm-disable"), QStringLiteral("--config-file"), rc});
    // A running process is not yet a window manager in charge; it sets this property on the root
    // window to announce itself. After a failure here or below, what was started runs on until
    // Stop.
    if (!waitFor([&] { return x_->has(x_->root(), "_NET_SUPPORTING_WM_CHECK"); }, 10000)) {
        std::fputs("openbox did not start\n", stderr);
        return false;
    }
    // A panel along the bottom that keeps its room: maximised windows end above it.
    tray_.start(QStringLiteral("trayer"),
                {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                 QStringLiteral("right"), QStringLiteral("--SetPartialStrut"),
                 QStringLiteral("true")});
    // The tray for screen 0 is whoever owns this selection, so an owner means that icons can dock.
    const Atom selection = x_->atom("_NET_SYSTEM_TRAY_S0");
    if (!waitFor([&] { return XGetSelectionOwner(x_->display, selection) != 0; }, 10000)) {
        std::fputs("trayer did not start\n", stderr);
        return false;
    }
    return true;
}

void ClerkDesktop::Stop() {
    // The reverse of the starting order: the tray goes while its window manager still runs.
    // Programs not running are skipped, so a second call does no harm.
    for (QProcess* process : {&tray_, &windowManager_}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

ClerkWindowState ClerkDesktop::State(unsigned long window) {
    ClerkWindowState state;
    if (!x_->display)
        return state;
    // Waits until the server has handled this connection's earlier requests, but not until the
    // window manager has answered them: a minimise just asked for may not show yet.
    XSync(x_->display, False);
    state.mapped = x_->viewable(window);
    // The property's type is an atom of the same name. Its first item is the state; a window
    // without the property counts as withdrawn (0).
    const QList<unsigned long> wmState = x_->longs(window, "WM_STATE", x_->atom("WM_STATE"), 2);
    state.wmState = wmState.isEmpty() ? 0 : static_cast<int>(wmState[0]);
    int maximised = 0;
    for (unsigned long atom : x_->longs(window, "_NET_WM_STATE", XA_ATOM)) {
        if (atom == x_->atom("_NET_WM_STATE_HIDDEN"))
            state.hidden = true;
        if (atom == x_->atom("_NET_WM_STATE_MAXIMIZED_VERT") ||
            atom == x_->atom("_NET_WM_STATE_MAXIMIZED_HORZ"))
            ++maximised;
    }
    // One flag alone, as for a window maximised only in height, counts 1 and is not maximised.
    state.maximised = maximised == 2;
    state.active = ActiveWindow() == window;
    return state;
}

unsigned long ClerkDesktop::ActiveWindow() {
    const QList<unsigned long> active = x_->longs(x_->root(), "_NET_ACTIVE_WINDOW", XA_WINDOW, 1);
    return active.isEmpty() ? 0 : active[0];
}

QRect ClerkDesktop::Frame(unsigned long window) {
    const QRect client = x_->place(window);
    const QList<unsigned long> extents = x_->longs(window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    if (extents.size() != 4)
        return client;
    // The extents come as left, right, top, bottom, but adjusted() takes left, top, right, bottom.
    // A 300x200 client at (101, 70) with extents 1, 1, 20, 5 gives a 302x225 frame at (100, 50).
    return client.adjusted(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
}

// The tray: the window manager's dock window.
static QList<Window> docks(const ClerkDesktop::X& x) {
    const Atom dock = x.atom("_NET_WM_WINDOW_TYPE_DOCK");
    QList<Window> found;
    x.walk(
        x.root(),
        [&](Window w) { return x.longs(w, "_NET_WM_WINDOW_TYPE", XA_ATOM, 8).contains(dock); },
        found);
    return found;
}

// Only viewable icons are found, in the order of the window tree, which need not be left to right.
// Without a tray the list is empty.
QList<QRect> ClerkDesktop::TrayIcons() {
    // The icons are the embedded windows below the tray's own.
    QList<Window> found;
    for (Window dock : docks(*x_))
        x_->walk(
            dock, [&](Window w) { return x_->has(w, "_XEMBED_INFO"); }, found);
    QList<QRect> places;
    for (Window window : found)
        places << x_->place(window);
    return places;
}

QRect ClerkDesktop::Tray() {
    const QList<Window> found = docks(*x_);
    return found.isEmpty() ? QRect() : x_->place(found.first());
}

// Iconifying is asked of the window manager through the root window, so WM_STATE and the hidden
// flag change when it has acted, not on return.
void ClerkDesktop::Minimise(unsigned long window) {
    x_->clientMessage(window, "WM_CHANGE_STATE", {IconicState});
}

void ClerkDesktop::Close(unsigned long window) {
    // Source 2: a pager or the like acting for the user.
    x_->clientMessage(window, "_NET_CLOSE_WINDOW", {CurrentTime, 2});
}

void ClerkDesktop::MoveTo(const QPoint& where) {
    // Screen -1 is the one the pointer is on; the position is in root coordinates, as place() and
    // Frame() give them.
    XTestFakeMotionEvent(x_->display, -1, where.x(), where.y(), CurrentTime);
    XFlush(x_->display);
}

void ClerkDesktop::Click(const QPoint& where, int button) {
    MoveTo(where);
    // Button events carry no position and land where the pointer is, hence the move first. The
    // pointer stays there afterwards.
    XTestFakeButtonEvent(x_->display, button, True, CurrentTime);
    XTestFakeButtonEvent(x_->display, button, False, CurrentTime);
    XFlush(x_->display);
}

void ClerkDesktop::DoubleClick(const QPoint& where) {
    Click(where);
    // The second click follows without a pause or a move, so both fall within a toolkit's
    // double-click time and distance.
    XTestFakeButtonEvent(x_->display, 1, True, CurrentTime);
    XTestFakeButtonEvent(x_->display, 1, False, CurrentTime);
    XFlush(x_->display);
}

void ClerkDesktop::Key(const QString& keysym, bool alt, bool shift) {
    // A key code names a key, not a character: "A" and "a" give the same one, so a capital needs
    // `shift`.
    const KeyCode key = XKeysymToKeycode(x_->display, XStringToKeysym(qPrintable(keysym)));
    QList<KeyCode> held;
    if (alt)
        held << XKeysymToKeycode(x_->display, XK_Alt_L);
    if (shift)
        held << XKeysymToKeycode(x_->display, XK_Shift_L);
    // Modifiers go down before the key and up after it. One left down would stay held on the
    // server and alter later clicks and keys.
    for (KeyCode modifier : held)
        XTestFakeKeyEvent(x_->display, modifier, True, CurrentTime);
    XTestFakeKeyEvent(x_->display, key, True, CurrentTime);
    XTestFakeKeyEvent(x_->display, key, False, CurrentTime);
    for (KeyCode modifier : held)
        XTestFakeKeyEvent(x_->display, modifier, False, CurrentTime);
    XFlush(x_->display);
}

} // namespace krvtest
