#include "tools/krvtestserver/servercertificate.h"

#include <QByteArray>
#include <QFile>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace {

template <typename T, void (*Free)(T*)> struct Freer {
    void operator()(T* p) const { Free(p); }
};
using Bio = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;
using Certificate = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;

// The file's bytes; empty, with `problem` set, when it cannot be read.
QByteArray contents(const QString& what, const QString& name, QString& problem) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("cannot read the %1 %2: %3").arg(what, name, file.errorString());
        return {};
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        problem = QStringLiteral("cannot read the %1 %2: %3").arg(what, name, file.errorString());
    return bytes;
}

// An encrypted key is refused instead of asked for on the terminal: the server runs unattended.
int noPassphrase(char*, int, int, void*) {
    return 0;
}

Bio memoryOf(const QByteArray& bytes) {
    return Bio(BIO_new_mem_buf(bytes.constData(), static_cast<int>(bytes.size())));
}

} // namespace

QString CertificateProblem(const QString& certificateFile, const QString& keyFile) {
    QString problem;
    const QByteArray certificateBytes =
        contents(QStringLiteral("certificate"), certificateFile, problem);
    if (!problem.isEmpty())
        return problem;
    const QByteArray keyBytes = contents(QStringLiteral("key"), keyFile, problem);
    if (!problem.isEmpty())
        return problem;
    // OpenSSL's own reasons are of no use beside ours; none is left queued.
    ERR_clear_error();
    const Certificate certificate(
        PEM_read_bio_X509(memoryOf(certificateBytes).get(), nullptr, nullptr, nullptr));
    const Key key(
        PEM_read_bio_PrivateKey(memoryOf(keyBytes).get(), nullptr, noPassphrase, nullptr));
    ERR_clear_error();
    if (!certificate)
        return QStringLiteral("%1 holds no PEM certificate").arg(certificateFile);
    if (!key)
        return QStringLiteral("%1 holds no PEM private key (without a passphrase)").arg(keyFile);
    if (X509_check_private_key(certificate.get(), key.get()) != 1) {
        ERR_clear_error();
        return QStringLiteral("the key %1 is not the key of the certificate %2")
            .arg(keyFile, certificateFile);
    }
    return {};
}
