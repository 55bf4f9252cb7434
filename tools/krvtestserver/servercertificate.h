// The server's certificate and key, checked before the server listens: FreeRDP reads them only
// when a client connects, and a pair it cannot use would fail every session with nothing said.
#pragma once

#include <QString>

// What makes the PEM certificate in `certificateFile` and the private key in `keyFile` unusable
// for TLS (a file that cannot be read, no certificate or key in it, a key of another
// certificate); empty when they can serve.
QString CertificateProblem(const QString& certificateFile, const QString& keyFile);
