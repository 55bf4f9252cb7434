// Helpers for tests that talk to krvtestserver: certificates made by openssl, the server as a
// child process, an X server for the desktop's keyboard, and waiting while the event loop runs.
#pragma once

#include "tests/support/qtprint.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace krvtest {

// The UTF-16LE bytes of a text, as the clipboard channel carries them.
inline QByteArray Utf16LE(const QString& text) {
    QByteArray data;
    for (QChar c : text) {
        data.append(static_cast<char>(c.unicode() & 0xFF));
        data.append(static_cast<char>(c.unicode() >> 8));
    }
    return data;
}

// Runs the event loop until `done` holds, false after `timeoutMs`. It sleeps until the next
// event instead of polling, so it leaves the CPU to what it waits for (a benchmark measures
// that); a timer wakes it now and then for a condition no event announces, such as a file.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    QTimer tick;
    tick.start(10);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A self-signed server certificate and key as `name`.pem and `name`.key in `dir`.
inline bool MakeCertificate(const QString& dir, const QString& name) {
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=localhost"), QStringLiteral("-days"), QStringLiteral("30"),
                   QStringLiteral("-keyout"), QDir(dir).filePath(name + QStringLiteral(".key")),
                   QStringLiteral("-out"), QDir(dir).filePath(name + QStringLiteral(".pem"))});
    return openssl.waitForFinished(30000) && openssl.exitCode() == 0;
}

class TestServer {
public:
    ~TestServer() { Stop(); }

    // Starts krvtestserver with `arguments` (no --port: it picks one) and waits until it listens.
    bool Start(const QStringList& arguments, int port = 0) {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(QStringLiteral(KRV_STAGE_DIR "/krvtestserver"),
                       QStringList{QStringLiteral("--port"), QString::number(port)} + arguments);
        if (!WaitForLine(QStringLiteral("listening "), 10000))
            return false;
        for (const QString& line : lines_) {
            if (line.startsWith(QLatin1String("listening ")))
                port_ = line.mid(10).toUShort();
        }
        return port_ != 0;
    }

    bool WaitForLine(const QString& start, int timeoutMs) {
        return WaitUntil(
            [&] {
                readLines();
                for (const QString& line : lines_)
                    if (line.startsWith(start))
                        return true;
                return process_.state() == QProcess::NotRunning && (readLines(), false);
            },
            timeoutMs);
    }

    bool HasLine(const QString& start) { return !Lines(start).isEmpty(); }

    // The lines so far that begin with `start`, in order.
    QStringList Lines(const QString& start) {
        readLines();
        QStringList found;
        for (const QString& line : lines_)
            if (line.startsWith(start))
                found << line;
        return found;
    }

    void Stop() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(3000))
                process_.kill();
            process_.waitForFinished(3000);
        }
    }

    bool WaitForExit(int timeoutMs) {
        return WaitUntil([&] { return process_.state() == QProcess::NotRunning; }, timeoutMs);
    }

    std::uint16_t Port() const { return port_; }
    QString Output() {
        readLines();
        return lines_.join(QLatin1Char('\n')) + QLatin1Char('\n') +
               QString::fromUtf8(process_.readAllStandardError());
    }

private:
    void readLines() {
        // Takes in what the pipe holds even when no event loop ran meanwhile.
        if (process_.state() != QProcess::NotRunning)
            while (process_.waitForReadyRead(0)) {
            }
        while (process_.canReadLine())
            lines_ << QString::fromUtf8(process_.readLine()).trimmed();
    }

    QProcess process_;
    QStringList lines_;
    std::uint16_t port_ = 0;
};

// A private X server (Xvfb) whose display the process uses while it runs (DISPLAY is set).
class XServer {
public:
    ~XServer() {
        if (!display_.isEmpty())
            qputenv("DISPLAY", previous_);
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(5000);
        }
    }

    // False when Xvfb cannot be started. The server picks a free display number itself and
    // names it once it takes clients; without -noreset it would start over whenever its last
    // client leaves.
    bool Start(const QString& screen = QStringLiteral("800x600x24")) {
        process_.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                        QStringLiteral("-noreset"), QStringLiteral("-screen"), QStringLiteral("0"),
                        screen});
        if (!process_.waitForStarted(5000))
            return false;
        QDeadlineTimer deadline(15000);
        while (!process_.canReadLine() && !deadline.hasExpired() &&
               process_.state() == QProcess::Running)
            process_.waitForReadyRead(100);
        if (!process_.canReadLine())
            return false;
        display_ = QLatin1Char(':') + QString::fromLatin1(process_.readLine()).trimmed();
        previous_ = qgetenv("DISPLAY");
        qputenv("DISPLAY", display_.toLatin1());
        return true;
    }

    // Runs setxkbmap on this display with `arguments`.
    bool SetKeyboard(const QStringList& arguments) {
        QProcess setxkbmap;
        setxkbmap.start(QStringLiteral("setxkbmap"),
                        QStringList{QStringLiteral("-display"), display_} + arguments);
        return setxkbmap.waitForFinished(15000) && setxkbmap.exitStatus() == QProcess::NormalExit &&
               setxkbmap.exitCode() == 0;
    }

    QString Display() const { return display_; }

private:
    QProcess process_;
    QString display_;
    QByteArray previous_;
};

} // namespace krvtest
