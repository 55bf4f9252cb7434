#include "windowmaps.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

namespace krvbench {

WindowMaps::WindowMaps(const QString& display) {
    Display* connection = XOpenDisplay(display.toLatin1().constData());
    if (!connection)
        return;
    // Without a window manager a program's top-level windows are the root's own children, so
    // the root hears of each one being mapped.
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
        char* name = nullptr;
        QString title;
        if (XFetchName(display, event.xmap.window, &name) && name) {
            title = QString::fromUtf8(name);
            XFree(name);
        }
        std::lock_guard lock(mutex_);
        maps_.push_back({at, title});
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
    std::lock_guard lock(mutex_);
    for (const Map& map : maps_)
        if (map.at >= start && (!matches || matches(map.title)))
            return std::chrono::duration<double, std::milli>(map.at - start).count();
    return std::nullopt;
}

} // namespace krvbench
