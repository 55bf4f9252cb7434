// The client as installed on a workstation: the loopback build copied as "krvclient" into the
// workstation's folder with the plug-in beside it, started as a process of its own on a private
// desktop against a configuration server on loopback, as a user starts it.
#pragma once

#include "tests/e2e/desktopuser.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace krvtest {

class InstalledClient {
public:
    // What a user sees as the program, on the accessibility bus and in its window titles.
    static QString Name() { return QStringLiteral("krvclient"); }

    // Copies the program (`loopbackClient`) and the plug-in into `folder`.
    static bool Install(const QString& folder, const QString& loopbackClient,
                        const QString& plugin);

    InstalledClient() = default;
    InstalledClient(const InstalledClient&) = delete;
    InstalledClient& operator=(const InstalledClient&) = delete;
    // Kills a program still running.
    ~InstalledClient();

    // Starts the program in `folder`, reaching the configuration at `baseUrl` (trusting
    // `caFile`), and waits until its main window has been through its first idle moment. Its
    // windows join the accessibility bus unless `accessible` is false (benchmarks, which find
    // their places beforehand, keep its cost out of their figures).
    bool Start(const QString& folder, const QString& baseUrl, const QString& caFile,
               const PrivateDesktop& desktop, int timeoutMs, bool accessible = true);

    QProcess& Process() { return process_; }
    // Everything it wrote to standard output and standard error.
    const QByteArray& Output() const { return output_; }

private:
    QProcess process_;
    QByteArray output_;
};

} // namespace krvtest
