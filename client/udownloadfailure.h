// Why a download failed. The download warning names the cause on a second line, so that the
// user, and support on the telephone, can tell a missing network from a refused certificate, a
// fault of the server or a file the client would not take.
#pragma once

#include <QString>
#include <QtGlobal>

enum class TDownloadCause {
    Address,      // not an http or https address with a host and a file name; detail: it
    Untrusted,    // the server's certificate is not trusted; detail: its subject
    Refused,      // nothing takes connections there; detail: host and port
    HostNotFound, // the host name does not resolve; detail: the host
    TimedOut,     // no connection, or no data, within the time-out; detail: host and port
    HttpStatus,   // the server answered with a status other than success; detail: the status
    TooLarge,     // the response is larger than the download's limit; detail: the limit
    Redirect,     // sent on to plain HTTP, or redirected too often; detail: where to
    Network,      // any other failure of the connection; detail: host and port
    Signature,    // a package whose signature does not verify against the maker's key
    Store,        // the file cannot be written; detail: its path
    Unusable,     // a document the client cannot read (empty, cut off, malformed); detail: its name
    Archive,      // a verified package that is refused at extraction (the log says why)
};

struct TDownloadFailure {
    TDownloadCause cause;
    QString detail;
};

// The catalogue's text of the cause, its variable part filled in.
QString DownloadFailureText(const TDownloadFailure& failure);

// A size limit as the texts write it: "8 MB", "64 KB", "100 B".
QString SizeLimitText(qint64 bytes);
