// A firm's xrdp server on loopback, set up as the README tells an administrator, with a program
// in the user's session that writes documents on the channel "KRVRdp" through xrdp's channel
// library (xrdphost.sh and xrdpwrite.c). It runs in a disposable copy of this system, so it
// needs root; Unavailable() says why it cannot run here.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>

namespace krvtest {

class XrdpServer {
public:
    XrdpServer() = default;
    ~XrdpServer();
    XrdpServer(const XrdpServer&) = delete;
    XrdpServer& operator=(const XrdpServer&) = delete;

    // Why no xrdp server can run here (not root, xrdp, its Xvnc back end or the writing program
    // missing); empty when one can.
    static QString Unavailable();

    // Starts it with the TLS certificate and key given (PEM files) and waits until it listens;
    // false, with the reason in Error(), when it does not.
    bool Start(const QString& certificate, const QString& key);
    std::uint16_t Port() const { return port_; }
    // The account of the session: the terminal code and the firm's password.
    static QString User() { return QStringLiteral("krvt001"); }
    static QString Password() { return QStringLiteral("Firma-Sifre-1"); }
    QString Error() const { return error_; }

    // The program in the session writes `message` in one call; true when the library took all
    // of it (which xrdp also does while no client is connected).
    bool Write(const QByteArray& message);
    // How many times a client has come to the session so far.
    int Logins();
    // Cuts the clients' TCP connections without a word, as a broken network does.
    bool Cut();
    // What the servers logged, for a failure's message.
    QString Logs() const;

private:
    QString command(const QString& line);

    QTemporaryDir dir_;
    QProcess host_;
    std::uint16_t port_ = 0;
    int written_ = 0;
    QString error_;
};

} // namespace krvtest
