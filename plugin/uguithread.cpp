#include "plugin/uguithread.h"

#include <QApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace plugin_gui {

namespace {

struct GuiState {
    std::mutex mutex;
    bool decided = false;
    QObject* target = nullptr; // lives on the GUI thread
    bool own = false;          // our own application on our own thread
};

GuiState& state() {
    // Never destroyed: the GUI thread may still run when the process ends.
    static GuiState* s = new GuiState;
    return *s;
}

// At exit the plug-in's own GUI thread is parked rather than torn down: Qt's globals go away
// under it, and tearing Qt down from an exit handler crashes.
void parkOwnGuiThread() {
    GuiState& s = state();
    QObject* target = nullptr;
    {
        std::lock_guard lock(s.mutex);
        if (!s.own)
            return;
        target = s.target;
    }
    auto parked = std::make_shared<std::promise<void>>();
    std::future<void> done = parked->get_future();
    QMetaObject::invokeMethod(
        target,
        [parked] {
            parked->set_value();
            for (;;)
                std::this_thread::sleep_for(std::chrono::hours(1));
        },
        Qt::QueuedConnection);
    // A modal box left open keeps the GUI thread busy; do not wait for it for ever.
    done.wait_for(std::chrono::seconds(2));
}

void startOwnApplication(GuiState& s) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::promise<QObject*> ready;
    std::future<QObject*> started = ready.get_future();
    std::thread([&ready] {
        static int argc = 1;
        static char name[] = "krvrdpplugin";
        static char* argv[] = {name, nullptr};
        // QApplication sets the process locale from the environment; the host keeps its own.
        const std::string hostLocale = std::setlocale(LC_ALL, nullptr);
        // Qt's GLib dispatcher would run this thread's loop on GLib's default context, which a
        // GTK host's own thread holds while its loop runs: this thread, and every session
        // thread waiting for it, would wait for ever. Qt's own dispatcher serves this thread
        // instead; the host's environment is left as it was.
        const bool noGlibAsked = qEnvironmentVariableIsSet("QT_NO_GLIB");
        if (!noGlibAsked)
            qputenv("QT_NO_GLIB", "1");
        auto* app = new QApplication(argc, argv);
        if (!noGlibAsked)
            qunsetenv("QT_NO_GLIB");
        std::setlocale(LC_ALL, hostLocale.c_str());
        app->setQuitOnLastWindowClosed(false);
        auto* target = new QObject;
        ready.set_value(target);
        app->exec();
    }).detach();
    s.target = started.get();
    s.own = true;
    std::atexit(parkOwnGuiThread);
}

QObject* target() {
    GuiState& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.decided) {
        s.decided = true;
        if (QCoreApplication* app = QCoreApplication::instance()) {
            // A host with only a core or GUI application cannot show widgets.
            if (qobject_cast<QApplication*>(app)) {
                s.target = new QObject;
                s.target->moveToThread(app->thread());
            }
        } else {
            startOwnApplication(s);
        }
    }
    return s.target;
}

} // namespace

bool Available() {
    return target() != nullptr;
}

bool OwnApplication() {
    target();
    GuiState& s = state();
    std::lock_guard lock(s.mutex);
    return s.own;
}

bool Run(const std::function<void()>& work) {
    QObject* gui = target();
    if (!gui)
        return false;
    if (QThread::currentThread() == gui->thread()) {
        work();
        return true;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        gui,
        [&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

void Post(std::function<void()> work) {
    if (QObject* gui = target())
        QMetaObject::invokeMethod(gui, std::move(work), Qt::QueuedConnection);
}

} // namespace plugin_gui
