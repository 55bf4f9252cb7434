/*
 * Puts the program and its plug-in into a folder, runs it there with an environment made for the
 * private desktop, and gathers its output. That output also tells Start when the program is ready,
 * so it is collected through a signal while events are processed.
 */
#include "tests/e2e/installedclient.h"

#include "tests/rdp/rdptestsupport.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

namespace krvtest {

bool InstalledClient::Install(const QString& folder, const QString& loopbackClient,
                              const QString& plugin) {
    const QDir dir(folder);
    // QFile::copy does not overwrite: a file already there under either name makes this false.
    return QFile::copy(loopbackClient, dir.filePath(Name())) &&
           QFile::copy(plugin, dir.filePath(QStringLiteral("krvrdpplugin.so")));
}

InstalledClient::~InstalledClient() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        // The kill only asks for the end; waiting lets the process be gone before its QProcess is
        // destroyed.
        process_.waitForFinished(5000);
    }
}

bool InstalledClient::Start(const QString& folder, const QString& baseUrl, const QString& caFile,
                            const PrivateDesktop& desktop, int timeoutMs, bool accessible) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KRV_CLIENT_BASE_URL"), baseUrl);
    environment.insert(QStringLiteral("KRV_CLIENT_CA_FILE"), caFile);
    environment.insert(QStringLiteral("WLOG_LEVEL"), QStringLiteral("WARN"));
    desktop.AddTo(environment);
    // Must follow AddTo, which sets this variable.
    if (!accessible)
        environment.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    output_.clear();
    QObject::connect(&process_, &QProcess::readyReadStandardOutput,
                     [this] { output_ += process_.readAllStandardOutput(); });
    process_.start(QDir(folder).filePath(Name()), {});
    // The configuration server may live in this process: its events keep flowing meanwhile.
    const QByteArray idle("krvclient: first idle done");
    // The wait also ends when the program exits, so an early failure does not use up the whole
    // timeout. The second look at the output tells the two apart.
    return WaitUntil(
               [&] { return output_.contains(idle) || process_.state() == QProcess::NotRunning; },
               timeoutMs) &&
           output_.contains(idle);
}

} // namespace krvtest
