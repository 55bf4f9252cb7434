/*
 * Gathers certificate authorities from bundle files and certificate folders. The paths are first
 * reduced to distinct real files, then the files' text is cut into distinct PEM blocks, and only
 * those are decoded, so a certificate found in a bundle and again in a folder is parsed once.
 */
#include "client/systemauthorities.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace krv {

const CaPlaces& SystemCaPlaces() {
    static const CaPlaces places{
        {QStringLiteral("/etc/ssl/certs/"), QStringLiteral("/usr/lib/ssl/certs/"),
         QStringLiteral("/usr/share/ssl/"), QStringLiteral("/usr/local/ssl/"),
         QStringLiteral("/var/ssl/certs/"), QStringLiteral("/usr/local/ssl/certs/"),
         QStringLiteral("/etc/openssl/certs/"), QStringLiteral("/opt/openssl/certs/"),
         QStringLiteral("/etc/ssl/")},
        {QStringLiteral("/etc/pki/tls/certs/ca-bundle.crt"),
         QStringLiteral("/usr/local/share/certs/ca-root-nss.crt")}};
    return places;
}

QList<QSslCertificate> SystemAuthorities(const CaPlaces& places) {
    // Links lead to their file: each file is read once.
    QSet<QString> files;
    // The canonical path is empty for a missing file or a dangling link, so places this system
    // lacks drop out here.
    for (const QString& file : places.files)
        if (const QString real = QFileInfo(file).canonicalFilePath(); !real.isEmpty())
            files.insert(real);
    QDir folder;
    folder.setNameFilters({QStringLiteral("*.pem"), QStringLiteral("*.crt")});
    for (const QString& path : places.folders) {
        folder.setPath(path);
        QDirIterator it(folder);
        while (it.hasNext())
            if (const QString real = it.nextFileInfo().canonicalFilePath(); !real.isEmpty())
                files.insert(real);
    }
    // Each certificate's PEM text once, however many files hold it.
    static constexpr QByteArrayView kBegin("-----BEGIN CERTIFICATE-----");
    static constexpr QByteArrayView kEnd("-----END CERTIFICATE-----");
    // The set tells whether a block was seen, the list keeps the order of finding. As the files
    // come from a QSet, that order means nothing across files.
    QSet<QByteArray> blocks;
    QList<QByteArray> inOrder;
    for (const QString& file : std::as_const(files)) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = in.readAll();
        for (qsizetype at = 0;;) {
            // The search resumes behind each end mark; a begin mark without one stops this file,
            // leaving out a truncated last block.
            const qsizetype begin = text.indexOf(kBegin, at);
            const qsizetype end = begin < 0 ? -1 : text.indexOf(kEnd, begin);
            if (end < 0)
                break;
            at = end + kEnd.size();
            const QByteArray block = text.mid(begin, at - begin);
            if (!blocks.contains(block)) {
                blocks.insert(block);
                inOrder.append(block);
            }
        }
    }
    QList<QSslCertificate> authorities;
    authorities.reserve(inOrder.size());
    // A block that cannot be decoded yields an empty list and adds nothing.
    for (const QByteArray& block : std::as_const(inOrder))
        authorities += QSslCertificate::fromData(block, QSsl::Pem);
    return authorities;
}

} // namespace krv
