/*
 * Runs a real xrdp for the tests through a host script that works in a disposable copy of the
 * system. Start fills a private folder with the script, the channel writer and the certificate,
 * launches the script and waits for its first line. After that, Write, Logins and Cut each send
 * one line to the script and read one line back through command, so they need a successful Start
 * and must not overlap. The destructor asks the script to quit and uses force only if it does not.
 */
#include "tests/e2e/xrdpserver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <unistd.h>

namespace krvtest {

namespace {

// Set by the build and empty when the xrdp channel library was not found, which Unavailable turns
// into a message.
const QString kWriter = QStringLiteral(KRV_XRDP_WRITER);

// A port nothing listens on now.
std::uint16_t freePort() {
    // Port 0 lets the system choose. The probe closes on return, which leaves the number free for
    // xrdp; 0 as a result means that listening failed.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// A display number no X server uses, whose VNC port (5900 + number) is free too.
int freeDisplay() {
    // The socket file, the lock file and the port must all be unused. Display 70 goes with port
    // 5970, and the last one tried, 199, with 6099.
    for (int display = 70; display < 200; ++display) {
        QTcpServer vnc;
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)) &&
            !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)) &&
            vnc.listen(QHostAddress::LocalHost, static_cast<quint16>(5900 + display)))
            return display;
    }
    return -1;
}

// QFile::copy does not overwrite, so an existing target makes this fail. The mode comes to 0755,
// which lets the session's user run the copy.
bool copyExecutable(const QString& from, const QString& to) {
    return QFile::copy(from, to) &&
           QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                         QFile::ExeOther);
}

} // namespace

// Returns an empty string when the tests can run, otherwise the reason they can't.
QString XrdpServer::Unavailable() {
    if (geteuid() != 0)
        return QStringLiteral("needs root: an account and xrdp in a disposable copy of the system");
    for (const char* program : {"xrdp", "xrdp-sesman", "xrdp-chansrv", "Xvnc"})
        if (QStandardPaths::findExecutable(
                QString::fromLatin1(program),
                {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")})
                .isEmpty())
            return QStringLiteral("no %1: scripts/install-deps.sh installs xrdp and "
                                  "tigervnc-standalone-server")
                .arg(QString::fromLatin1(program));
    if (kWriter.isEmpty())
        return QStringLiteral("the build found no xrdp channel library (libxrdpapi.so)");
    return QString();
}

XrdpServer::~XrdpServer() {
    if (host_.state() == QProcess::NotRunning)
        return;
    // The polite way comes first, so the script can shut down what it started: "quit" and the end
    // of its input, with 15 seconds to react. Then follow terminate and kill, with 5 seconds each.
    host_.write("quit\n");
    host_.closeWriteChannel();
    if (!host_.waitForFinished(15000)) {
        host_.terminate();
        if (!host_.waitForFinished(5000)) {
            host_.kill();
            host_.waitForFinished(5000);
        }
    }
}

bool XrdpServer::Start(const QString& certificate, const QString& key) {
    const int display = freeDisplay();
    port_ = freePort();
    const std::uint16_t sesman = freePort();
    // Everything the session reads lies in this folder, open to the session's user.
    const QString script = dir_.filePath(QStringLiteral("xrdphost.sh"));
    const QString writer = dir_.filePath(QStringLiteral("xrdpwrite"));
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadOther | QFile::ExeOther);
    // The values are checked before any copying starts, and the first failure stops the rest.
    if (!dir_.isValid() || display < 0 || port_ == 0 || sesman == 0 ||
        !copyExecutable(QStringLiteral(KRV_XRDP_HOST_SCRIPT), script) ||
        !copyExecutable(kWriter, writer) ||
        !QFile::copy(certificate, dir_.filePath(QStringLiteral("server.pem"))) ||
        !QFile::copy(key, dir_.filePath(QStringLiteral("server.key")))) {
        error_ = QStringLiteral("no free display or port, or the folder cannot be set up");
        return false;
    }
    // Error output arrives in the same stream as the answers, so what the script complains about
    // ends up in error_.
    host_.setProcessChannelMode(QProcess::MergedChannels);
    host_.start(QStringLiteral(KRV_INROOT),
                {QStringLiteral("--system"), dir_.filePath(QStringLiteral("system")),
                 QStringLiteral("--"), script, QString::number(port_), QString::number(sesman),
                 QString::number(display), User(), Password(),
                 dir_.filePath(QStringLiteral("server.pem")),
                 dir_.filePath(QStringLiteral("server.key")), writer});
    const QString ready = QStringLiteral("listening %1").arg(port_);
    const QString said = command(QString());
    // The first line must match exactly, for example "listening 40123" for port 40123. Anything
    // else, including silence, counts as a failed start, and the remaining output is added to the
    // error.
    if (said != ready) {
        error_ = QStringLiteral("xrdp did not start: ") + said + QString::fromUtf8(host_.readAll());
        return false;
    }
    return true;
}

// Sends `line` (none to wait for the first answer) and returns the answer.
QString XrdpServer::command(const QString& line) {
    if (!line.isEmpty())
        host_.write(line.toUtf8() + '\n');
    QDeadlineTimer deadline(60000);
    // Ends when a full line is there, the script has exited or 60 seconds are over. In the last
    // two cases the result may be empty or cut short, and callers treat that as a wrong answer.
    while (!host_.canReadLine() && host_.state() != QProcess::NotRunning && !deadline.hasExpired())
        host_.waitForReadyRead(100);
    return QString::fromUtf8(host_.readLine()).trimmed();
}

bool XrdpServer::Write(const QByteArray& message) {
    // The counter gives each message a file of its own, so an earlier one is never overwritten.
    const QString file = dir_.filePath(QStringLiteral("message%1.bin").arg(++written_));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(message) != message.size())
        return false;
    // Closing flushes the data, which must be on disk before the script is told to read it. The
    // session's user needs the read permission for others.
    out.close();
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    const QString said = command(QStringLiteral("write ") + file);
    // The answer must name the full length: "written 1000" for 1000 bytes. Other answers are kept
    // as the error.
    if (said == QStringLiteral("written %1").arg(message.size()))
        return true;
    error_ = said;
    return false;
}

int XrdpServer::Logins() {
    const QString said = command(QStringLiteral("logins"));
    // The prefix has 7 characters, so "logins 3" gives 3. An answer of another form gives -1,
    // which can't be mistaken for a count.
    return said.startsWith(QLatin1String("logins ")) ? said.mid(7).toInt() : -1;
}

bool XrdpServer::Cut() {
    return command(QStringLiteral("cut")) == QLatin1String("cut");
}

QString XrdpServer::Logs() const {
    QString logs;
    for (const char* name : {"xrdp.log", "xrdp-sesman.log", "xrdp.out", "xrdp-sesman.out"}) {
        // The logs are read from the upper layer of the disposable system, not from the real
        // /var/log. Files that can't be opened are skipped, and only the last 4000 bytes of each
        // are kept.
        QFile log(dir_.filePath(QStringLiteral("system/upper/var/log/") + QLatin1String(name)));
        if (log.open(QIODevice::ReadOnly))
            logs += QStringLiteral("== %1\n").arg(QLatin1String(name)) +
                    QString::fromUtf8(log.readAll().right(4000));
    }
    return logs;
}

} // namespace krvtest
