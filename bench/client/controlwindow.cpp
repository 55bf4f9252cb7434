// The control on its own, as bench_connect's anchor: the client's control, with the session
// window's connection settings and the plug-in, filling a bare window at the screen's top-left
// corner at the given desktop size. Each "connect" line on standard input makes a fresh control
// and calls its Connect, as the client does for a click; it prints "ended" once that session is
// over and its control gone. What the bench times is that Connect to the server's first picture
// on the screen: the client's way to the same picture without the client's windows.
//
//   controlwindow PORT WIDTH HEIGHT PASSWORD-FILE PLUGIN KNOWN-HOSTS
#include "rdpcontrol.h"
#include "ulibrdp.h"

#include <QApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr,
                     "usage: controlwindow PORT WIDTH HEIGHT PASSWORD-FILE PLUGIN KNOWN-HOSTS\n");
        return 2;
    }
    krv::QuietFreeRDPLog();
    QApplication app(argc, argv);
    const auto port = static_cast<std::uint16_t>(QString::fromLocal8Bit(argv[1]).toUInt());
    const int width = QString::fromLocal8Bit(argv[2]).toInt();
    const int height = QString::fromLocal8Bit(argv[3]).toInt();
    QFile passwordFile(QString::fromLocal8Bit(argv[4]));
    if (!passwordFile.open(QIODevice::ReadOnly))
        return 2;
    const QString password = QString::fromUtf8(passwordFile.readLine().trimmed());
    const QString plugin = QString::fromLocal8Bit(argv[5]);
    const QString knownHosts = QString::fromLocal8Bit(argv[6]);

    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setGeometry(0, 0, width, height);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.show();

    std::unique_ptr<TMsRdpClientClass> control;
    // The next control, made and set as the session window sets its own, shown in the window
    // before its Connect.
    std::function<void()> prepare;
    prepare = [&] {
        control = std::make_unique<TMsRdpClientClass>(&window);
        layout->addWidget(control.get());
        control->setCertificateStoreFile(knownHosts);
        control->setServer(QStringLiteral("127.0.0.1"));
        control->setUserName(QStringLiteral("T01"));
        control->setDesktopWidth(width);
        control->setDesktopHeight(height);
        control->setDomain(QString());
        control->AdvancedSettings()->setPluginDlls(plugin);
        ApplyConnectionSettings(*control, port, password);
        const auto ended = [&] {
            control.release()->deleteLater();
            QMetaObject::invokeMethod(
                &app,
                [&] {
                    TMsRdpClientClass::WaitForEndedSessions(10000);
                    prepare();
                    say("ended");
                },
                Qt::QueuedConnection);
        };
        QObject::connect(control.get(), &TMsRdpClientClass::OnDisconnected, ended);
        QObject::connect(control.get(), &TMsRdpClientClass::OnFatalError, ended);
        control->show();
    };

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            if (pending.left(end) != "connect")
                continue;
            if (!control->Connect())
                say("ended");
        }
    });
    prepare();
    say("ready");
    return QApplication::exec();
}
