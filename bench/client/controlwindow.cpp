// The control on its own, for bench_connect: the client's control, with the session window's
// connection settings and the plug-in, filling a bare window at the screen's top-left corner at
// the given desktop size, one control shown at a time as the session window shows one tab.
//   "connect":   a fresh control (made beforehand, as the client's is made before its Connect)
//                connects to PORT, as the client does for a click; "ended" once that session is
//                over and its control gone. The bench times that Connect to the server's first
//                picture on the screen: the client's way to the same picture without the
//                client's windows.
//   "open P":    one more control, kept, connects to port P and is shown: sessions side by side
//                in one process, as tabs are, for their memory.
//
//   controlwindow PORT WIDTH HEIGHT PASSWORD-FILE PLUGIN KNOWN-HOSTS
#include "client/sessions/ulibrdp.h"
#include "platform/rdp/rdpcontrol.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QSocketNotifier>
#include <QStackedLayout>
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
    auto* layout = new QStackedLayout(&window);
    window.show();
    // A control set as the session window sets its own, shown in the window.
    const auto makeControl = [&](std::uint16_t serverPort) {
        auto* made = new TMsRdpClientClass(&window);
        // Black while it has no picture, unlike the session window's tab: the bench sees that
        // window come over it.
        QPalette black = made->palette();
        black.setColor(QPalette::Window, Qt::black);
        made->setPalette(black);
        layout->addWidget(made);
        layout->setCurrentWidget(made);
        made->setCertificateStoreFile(knownHosts);
        made->setServer(QStringLiteral("127.0.0.1"));
        made->setUserName(QStringLiteral("T01"));
        made->setDesktopWidth(width);
        made->setDesktopHeight(height);
        made->setDomain(QString());
        made->AdvancedSettings()->setPluginDlls(plugin);
        ApplyConnectionSettings(*made, serverPort, password);
        return made;
    };

    std::unique_ptr<TMsRdpClientClass> control;
    // The next control to connect, ready before its Connect.
    std::function<void()> prepare;
    prepare = [&] {
        control.reset(makeControl(port));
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
            const QByteArray line = pending.left(end);
            if (line == "connect") {
                layout->setCurrentWidget(control.get());
                if (!control->Connect())
                    say("ended");
            } else if (line.startsWith("open ")) {
                const auto serverPort = static_cast<std::uint16_t>(line.mid(5).toUInt());
                if (!makeControl(serverPort)->Connect())
                    say("ended");
            }
        }
    });
    prepare();
    say("ready");
    return QApplication::exec();
}
