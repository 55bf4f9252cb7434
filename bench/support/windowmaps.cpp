#include "bench/support/windowmaps.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

namespace krvbench {

namespace {

// A window gone meanwhile (a progress window) is no fault of the watch.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// The window's title, or under a window manager, whose frame is what the root sees mapped, the
// title of the program's window inside the frame.
QString titleOf(Display* display, unsigned long window, int depth = 0) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        const QString title = QString::fromUtf8(name);
        XFree(name);
        return title;
    }
    constexpr int kFrameDepth = 3;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    QString title;
    if (depth < kFrameDepth && XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && title.isEmpty(); ++i)
            title = titleOf(display, children[i], depth + 1);
    }
    if (children)
        XFree(children);
    return title;
}

} // namespace

WindowMaps::WindowMaps(const QString& display) : display_(display) {
    XSetErrorHandler(ignoreErrors);
    Display* connection = XOpenDisplay(display.toLatin1().constData());
    if (!connection)
        return;
    // A program's top-level windows, or the window manager's frames around them, are the root's
    // own children: the root hears of each one being mapped.
    XSelectInput(connection, DefaultRootWindow(connection), SubstructureNotifyMask);
    XSync(connection, False);
    ok_ = true;
    thread_ = std::thread([this, connection] { watch(connection); });
}

WindowMaps::~WindowMaps() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void WindowMaps::watch(void* opened) {
    auto* display = static_cast<Display*>(opened);
    pollfd wait = {ConnectionNumber(display), POLLIN, 0};
    while (!stop_) {
        if (!XPending(display)) {
            poll(&wait, 1, 50);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != MapNotify || event.xmap.override_redirect)
            continue;
        const Clock::time_point at = Clock::now();
        const QString title = titleOf(display, event.xmap.window);
        std::lock_guard lock(mutex_);
        maps_.push_back({at, event.xmap.window, title});
    }
    XCloseDisplay(display);
}

void WindowMaps::Clear() {
    std::lock_guard lock(mutex_);
    maps_.clear();
}

std::optional<double>
WindowMaps::MsToFirst(Clock::time_point start,
                      const std::function<bool(const QString&)>& matches) const {
    std::vector<Map> maps;
    {
        std::lock_guard lock(mutex_);
        maps = maps_;
    }
    Display* now = nullptr;
    std::optional<double> found;
    for (const Map& map : maps) {
        if (map.at < start)
            continue;
        bool match = !matches || matches(map.title);
        if (!match) {
            if (!now)
                now = XOpenDisplay(display_.toLatin1().constData());
            match = now && matches(titleOf(now, map.window));
        }
        if (match) {
            found = std::chrono::duration<double, std::milli>(map.at - start).count();
            break;
        }
    }
    if (now)
        XCloseDisplay(now);
    return found;
}

} // namespace krvbench
