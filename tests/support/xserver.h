// A private X server (Xvfb) for tests and benchmarks that need a real display: started on a
// display number of its own, ended with the object.
#pragma once

#include <QFileInfo>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QThread>
#include <unistd.h>

namespace krvtest {

class XServer {
public:
    ~XServer() { Stop(); }

    static bool Available() { return !QStandardPaths::findExecutable("Xvfb").isEmpty(); }

    // Starts the server with one screen of that size; true once it takes clients.
    bool Start(QSize screen = QSize(1280, 720)) {
        // Other tests may start X servers at the same moment, so never take the first free
        // number blindly. Without -noreset the server starts over whenever its last client
        // leaves.
        for (int attempt = 0; attempt < 20; ++attempt) {
            const int number = 300 + (getpid() * 7 + attempt * 37) % 600;
            const QString size =
                QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height());
            server_.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(number), "-screen",
                                                   "0", size, "-nolisten", "tcp", "-noreset"});
            if (!server_.waitForStarted(5000))
                continue;
            // The server is ready for clients once its socket exists.
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            for (int i = 0; i < 300 && server_.state() == QProcess::Running; ++i) {
                if (QFileInfo(socket).exists()) {
                    display_ = QStringLiteral(":%1").arg(number);
                    return true;
                }
                QThread::msleep(10);
            }
            server_.kill();
            server_.waitForFinished(5000);
        }
        return false;
    }

    // The display name, ":N"; empty before Start succeeded.
    QString Display() const { return display_; }

    void Stop() {
        if (server_.state() == QProcess::NotRunning)
            return;
        server_.terminate();
        server_.waitForFinished(5000);
        display_.clear();
    }

private:
    QProcess server_;
    QString display_;
};

} // namespace krvtest
