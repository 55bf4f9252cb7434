// When an X server maps top-level windows, seen from a connection of its own on a thread of its
// own: a program's first window and a given one, timed from the program's start.
#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace krvbench {

class WindowMaps {
public:
    using Clock = std::chrono::steady_clock;
    struct Map {
        Clock::time_point at;
        unsigned long window;
        QString title; // as it was when the window was mapped
    };

    // Watches the display `display` from now on; ok() is false when it cannot be opened.
    explicit WindowMaps(const QString& display);
    ~WindowMaps();
    WindowMaps(const WindowMaps&) = delete;
    WindowMaps& operator=(const WindowMaps&) = delete;

    bool ok() const { return ok_; }
    // Forgets the windows mapped so far.
    void Clear();
    // Milliseconds from `start` to the first window mapped since then whose title `matches`
    // takes (any window without one), the title as it was at the map or as it is now; none
    // while there is none.
    std::optional<double> MsToFirst(Clock::time_point start,
                                    const std::function<bool(const QString&)>& matches = {}) const;

private:
    void watch(void* display);

    QString display_;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Map> maps_;
    std::thread thread_;
};

} // namespace krvbench
