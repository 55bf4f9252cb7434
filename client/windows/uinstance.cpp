#include "client/windows/uinstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <unistd.h>

namespace {

constexpr QByteArrayView kShowRequest = "show\n";
constexpr QByteArrayView kShownAnswer = "shown\n";
constexpr int kAnswerTimeoutMs = 2000;

} // namespace

TInstanceGuard::TInstanceGuard(QString name, QObject* parent)
    : QObject(parent), name_(name.isEmpty() ? SessionName() : std::move(name)) {}

TInstanceGuard::~TInstanceGuard() {
    if (server_)
        server_->close();
}

QString TInstanceGuard::SessionName() {
    // Two desktop sessions of one user (two displays) each run their own client.
    QByteArray display = qgetenv("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = qgetenv("DISPLAY");
    const QByteArray session =
        QCryptographicHash::hash(display, QCryptographicHash::Sha1).toHex().left(12);
    return QStringLiteral("krvclient-%1-%2-%3")
        .arg(QString::fromLatin1(InstanceGuid).mid(1, 36))
        .arg(getuid())
        .arg(QString::fromLatin1(session));
}

bool TInstanceGuard::Acquire() {
    // The lock keeps two starts at the same moment from both taking a socket left by a crash.
    QLockFile lock(QDir::temp().filePath(name_ + QStringLiteral(".lock")));
    lock.setStaleLockTime(0);
    lock.lock();
    if (askRunningInstance())
        return false;
    // Nobody answered: whatever socket file is left belongs to an instance that ended.
    QLocalServer::removeServer(name_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &TInstanceGuard::answer);
    // Without the socket this start still runs; only a later start cannot find it.
    server_->listen(name_);
    return true;
}

bool TInstanceGuard::askRunningInstance() {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(kAnswerTimeoutMs))
        return false;
    socket.write(kShowRequest.data(), kShowRequest.size());
    if (!socket.waitForBytesWritten(kAnswerTimeoutMs))
        return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(kAnswerTimeoutMs))
            return false;
    return socket.readLine() == kShownAnswer.toByteArray();
}

void TInstanceGuard::answer() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == kShowRequest.toByteArray()) {
                emit ShowInstanceRequested();
                socket->write(kShownAnswer.data(), kShownAnswer.size());
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}
