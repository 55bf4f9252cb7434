#include "platform/rdp/certstore.h"

#include "platform/files/writtenfile.h"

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

namespace {

// The store's content, nothing when there is none; false when it cannot be read. A link in the
// store's place leads to no store of ours: the store is written anew.
bool readStore(const QString& path, QByteArray& content) {
    content.clear();
    QFile file(path);
    if (!file.exists() || IsLink(path))
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    content = file.readAll();
    return true;
}

// Lines: host, port, fingerprint, separated by blanks. The fingerprint of `key`'s line, and
// where that line is in `content` (its start and length with its line end).
QString findEntry(const QByteArray& content, const QString& key, qsizetype* start = nullptr,
                  qsizetype* length = nullptr) {
    qsizetype at = 0;
    while (at < content.size()) {
        qsizetype end = content.indexOf('\n', at);
        const qsizetype next = end < 0 ? content.size() : end + 1;
        if (end < 0)
            end = content.size();
        const QStringList words = QString::fromUtf8(content.mid(at, end - at))
                                      .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() == 3 && words[0] + QLatin1Char(' ') + words[1] == key) {
            if (start)
                *start = at;
            if (length)
                *length = next - at;
            return words[2];
        }
        at = next;
    }
    return {};
}

// The store decides whom a session trusts: only its owner may change it, whatever the umask.
bool writeStore(const QString& path, const QByteArray& content) {
    return ReplaceFile(path, content, kWrittenFileMode);
}

} // namespace

CertificateStore::Verdict CertificateStore::Check(const QString& host, std::uint16_t port,
                                                  const QByteArray& certificate) const {
    const QString fingerprint = Fingerprint(certificate);
    if (fingerprint.isEmpty())
        return Verdict::Unusable;
    const QString key = entryKey(host, port);

    std::lock_guard lock(storeMutex());
    QByteArray content;
    if (!readStore(file_, content))
        return Verdict::Unusable;
    const QString kept = findEntry(content, key);
    if (!kept.isEmpty())
        return kept == fingerprint ? Verdict::Trusted : Verdict::Changed;
    if (!content.isEmpty() && !content.endsWith('\n'))
        content.append('\n');
    content.append((key + QLatin1Char(' ') + fingerprint + QLatin1Char('\n')).toUtf8());
    if (!writeStore(file_, content))
        return Verdict::Unusable;
    return Verdict::FirstUse;
}

QString CertificateStore::Kept(const QString& host, std::uint16_t port) const {
    std::lock_guard lock(storeMutex());
    QByteArray content;
    if (!readStore(file_, content))
        return {};
    return findEntry(content, entryKey(host, port));
}

bool CertificateStore::Replace(const QString& host, std::uint16_t port,
                               const QByteArray& certificate) const {
    const QString fingerprint = Fingerprint(certificate);
    if (fingerprint.isEmpty())
        return false;
    const QString key = entryKey(host, port);
    std::lock_guard lock(storeMutex());
    QByteArray content;
    if (!readStore(file_, content))
        return false;
    const QByteArray line = (key + QLatin1Char(' ') + fingerprint + QLatin1Char('\n')).toUtf8();
    qsizetype start = 0;
    qsizetype length = 0;
    if (!findEntry(content, key, &start, &length).isEmpty()) {
        content.replace(start, length, line);
    } else {
        if (!content.isEmpty() && !content.endsWith('\n'))
            content.append('\n');
        content.append(line);
    }
    return writeStore(file_, content);
}

} // namespace krv
