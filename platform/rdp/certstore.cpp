#include "certstore.h"

#include "writtenfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <mutex>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace krv {

namespace {

// One file is shared by every session of the process; each check reads it afresh so another
// process's additions count too.
std::mutex& storeMutex() {
    static std::mutex mutex;
    return mutex;
}

QString entryKey(const QString& host, std::uint16_t port) {
    return host.trimmed().toLower() + QLatin1Char(' ') + QString::number(port);
}

} // namespace

CertificateStore::CertificateStore(QString file) : file_(std::move(file)) {}

QString CertificateStore::DefaultFile() {
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("krvclient.knownhosts"));
}

QString CertificateStore::Fingerprint(const QByteArray& certificate) {
    X509* x509 = nullptr;
    if (BIO* bio = BIO_new_mem_buf(certificate.constData(), static_cast<int>(certificate.size()))) {
        x509 = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
    }
    if (!x509) {
        const auto* der = reinterpret_cast<const unsigned char*>(certificate.constData());
        x509 = d2i_X509(nullptr, &der, static_cast<long>(certificate.size()));
    }
    if (!x509)
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool ok = X509_digest(x509, EVP_sha256(), digest, &length) == 1;
    X509_free(x509);
    if (!ok)
        return {};
    return QStringLiteral("sha256:") +
           QString::fromLatin1(
               QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length)).toHex());
}

CertificateStore::Verdict CertificateStore::Check(const QString& host, std::uint16_t port,
                                                  const QByteArray& certificate) const {
    const QString fingerprint = Fingerprint(certificate);
    if (fingerprint.isEmpty())
        return Verdict::Unusable;
    const QString key = entryKey(host, port);

    std::lock_guard lock(storeMutex());
    QByteArray content;
    {
        // A link in the store's place leads to no store of ours: the store is written anew.
        QFile file(file_);
        if (file.exists() && !IsLink(file_)) {
            if (!file.open(QIODevice::ReadOnly))
                return Verdict::Unusable;
            content = file.readAll();
        }
    }
    // Lines: host, port, fingerprint, separated by blanks.
    for (const QByteArray& raw : content.split('\n')) {
        const QStringList words =
            QString::fromUtf8(raw).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() != 3)
            continue;
        if (words[0] + QLatin1Char(' ') + words[1] == key)
            return words[2] == fingerprint ? Verdict::Trusted : Verdict::Changed;
    }
    if (!content.isEmpty() && !content.endsWith('\n'))
        content.append('\n');
    content.append((key + QLatin1Char(' ') + fingerprint + QLatin1Char('\n')).toUtf8());
    // The store decides whom a session trusts: only its owner may change it, whatever the umask.
    if (!ReplaceFile(file_, content, kWrittenFileMode))
        return Verdict::Unusable;
    return Verdict::FirstUse;
}

} // namespace krv
