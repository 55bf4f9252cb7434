// The CAs the client's downloads trust: the same set Qt's own reading of the system's folders
// gives, and from a folder of its own every certificate of its PEM files once, through links
// too, also one without a hashed name.
#include "client/systemauthorities.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QSet<QByteArray> ders(const QList<QSslCertificate>& certificates) {
    QSet<QByteArray> set;
    for (const QSslCertificate& certificate : certificates)
        set.insert(certificate.toDer());
    return set;
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

TEST(SystemAuthorities, AreTheCertificatesQtReadsFromTheSystem) {
    const QList<QSslCertificate> ours = krv::SystemAuthorities();
    const QSet<QByteArray> distinct = ders(ours);
    EXPECT_EQ(distinct, ders(QSslConfiguration::systemCaCertificates()));
    EXPECT_EQ(ours.size(), distinct.size()) << "each certificate once";
}

TEST(SystemAuthorities, EveryCertificateOfTheFolderOnce) {
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    if (ders(system).size() < 4)
        GTEST_SKIP() << "the system has fewer than four CAs to build the folder from";
    QList<QSslCertificate> four;
    for (const QSslCertificate& certificate : system)
        if (!ders(four).contains(certificate.toDer()) && four.size() < 4)
            four << certificate;
    QTemporaryDir dir;
    const QDir folder(dir.path());
    QDir().mkpath(folder.filePath("certs"));
    QDir().mkpath(folder.filePath("elsewhere"));
    // A bundle of the first two, the first again in a file of its own that a hashed link in
    // the folder and a .pem link lead to, the third without any hashed name, the fourth only
    // as DER and in a file of another kind; text around the blocks as bundles carry it.
    ASSERT_TRUE(write(folder.filePath("certs/bundle.crt"),
                      "# two CAs\n" + four[0].toPem() + "\n" + four[1].toPem()));
    ASSERT_TRUE(write(folder.filePath("elsewhere/first.crt"), four[0].toPem()));
    ASSERT_TRUE(
        QFile::link(folder.filePath("elsewhere/first.crt"), folder.filePath("certs/first.pem")));
    ASSERT_TRUE(
        QFile::link(folder.filePath("elsewhere/first.crt"), folder.filePath("certs/1a2b3c4d.0")));
    ASSERT_TRUE(write(folder.filePath("certs/local-ca.pem"), four[2].toPem()));
    ASSERT_TRUE(write(folder.filePath("certs/fourth.crt.der"), four[3].toDer()));
    ASSERT_TRUE(write(folder.filePath("certs/fourth.txt"), four[3].toPem()));
    ASSERT_TRUE(write(folder.filePath("loose-bundle.crt"), four[1].toPem()));

    const QList<QSslCertificate> read =
        krv::SystemAuthorities({{folder.filePath("certs")},
                                {folder.filePath("loose-bundle.crt"), folder.filePath("none")}});
    EXPECT_EQ(read.size(), 3);
    EXPECT_EQ(ders(read), ders({four[0], four[1], four[2]}));
    EXPECT_TRUE(krv::SystemAuthorities({{folder.filePath("missing")}, {}}).isEmpty());
}

} // namespace
