// Trust on first use for remote-desktop servers: the certificate fingerprint seen at the first
// connection to a host and port is kept in a file in the program's folder; later connections
// must present the same certificate.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace krv {

class CertificateStore {
public:
    enum class Verdict {
        Trusted,  // matches the kept fingerprint
        FirstUse, // nothing kept yet; now kept
        Changed,  // a different certificate than the one kept: refuse
        Unusable, // the certificate cannot be read, or the store cannot be written
    };

    explicit CertificateStore(QString file);

    // The store in the program's folder.
    static QString DefaultFile();

    // Checks a server certificate (PEM or DER) presented by host:port, keeping it on first use.
    // Safe to call from several session threads at once.
    Verdict Check(const QString& host, std::uint16_t port, const QByteArray& certificate) const;

    // The fingerprint kept for host:port; empty when none is.
    QString Kept(const QString& host, std::uint16_t port) const;

    // Keeps the certificate's fingerprint for host:port in place of the one kept (the user
    // accepted a renewed certificate). False when the certificate cannot be read or the store
    // cannot be written.
    bool Replace(const QString& host, std::uint16_t port, const QByteArray& certificate) const;

    // "sha256:" and the hexadecimal SHA-256 of the DER form; empty when unreadable.
    static QString Fingerprint(const QByteArray& certificate);

    const QString& File() const { return file_; }

private:
    QString file_;
};

} // namespace krv
