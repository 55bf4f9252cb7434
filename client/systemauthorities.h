// The CAs the system trusts, as the client's downloads trust them: every certificate of the PEM
// files (*.pem, *.crt) in the system's CA folders and of the known bundle files, also a CA file
// put into a folder without the hashed name OpenSSL's own lookup needs. The same set Qt's
// QSslConfiguration::systemCaCertificates() gives, with each distinct certificate parsed once: a
// folder such as Debian's /etc/ssl/certs holds each certificate twice (its own file and the
// bundle), and parsing them is what takes the time.
#pragma once

#include <QList>
#include <QSslCertificate>
#include <QStringList>

namespace krv {

struct CaPlaces {
    QStringList folders; // their *.pem and *.crt files
    QStringList files;   // bundles read where they exist
};

// The folders and bundles Qt's OpenSSL backend reads on Unix.
const CaPlaces& SystemCaPlaces();

// Every distinct certificate of the places' files; a file is read once however many links in
// the folders lead to it.
QList<QSslCertificate> SystemAuthorities(const CaPlaces& places = SystemCaPlaces());

} // namespace krv
