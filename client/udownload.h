// The client's HTTP requests: one at a time on the calling thread's event loop, over the TLS
// the client trusts, within a download's limits and deadlines, and, when one fails, why.
#pragma once

#include "client/udownloadfailure.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <functional>
#include <future>
#include <optional>

// The largest response each download takes; a larger one fails without anything stored.
inline constexpr qint64 ConfigMaxBytes = 8 * 1024 * 1024;
inline constexpr qint64 LangFileMaxBytes = 2 * 1024 * 1024;
inline constexpr qint64 PackageMaxBytes = 256 * 1024 * 1024; // update and component packages
inline constexpr qint64 SignatureMaxBytes = 4096;

// How a download is bounded and what it must hold to be stored.
struct TDownloadRules {
    int readTimeoutMs = 0; // restarts with every piece of data; 0: none
    int deadlineMs = 0;    // the whole download; 0: none (a package: its window's cancel)
    qint64 maxBytes = 0;   // a larger response fails
    // A package: written to its file as it arrives, stored only when its detached signature
    // verifies; its download window offers a cancel.
    bool signedPackage = false;
    // A document the client reads: stored only when this holds for it, so that a bad answer
    // never replaces the copy that stands in for a failed download. Empty: any body.
    std::function<bool(const QByteArray&)> usable;
};

// Whom a request tells how far it is, and who may cancel it. Any of them may be left empty.
struct TDownloadProgress {
    std::function<void(qint64 expected)> begin; // the first data came; 0: size unknown
    std::function<void(qint64 received)> work;
    std::function<void()> end;
    std::function<bool()> cancelled; // asked while the request runs
};

struct TDownloaderOptions {
    QString caFile;               // a CA certificate trusted besides the system's; empty: none
    QByteArray caPem;             // and CA certificates given as PEM text; empty: none
    int connectTimeoutMs = 10000; // for each connection, until its request is sent (TLS included)
};

class TDownloader : public QObject {
    Q_OBJECT
public:
    // Starts reading the system's CAs on a thread of their own; the first request waits for
    // them.
    explicit TDownloader(TDownloaderOptions options, QObject* parent = nullptr);

    // The response's body (none when `sink` took it), or why there is none.
    struct TFetched {
        QByteArray body;
        std::optional<TDownloadFailure> failure;
        bool cancelled = false;
    };
    // Takes the body piece by piece as it comes; false: it cannot, and the request ends.
    using TSink = std::function<bool(QByteArrayView)>;

    // Asks for `url` and waits for the whole answer, keeping the event loop running.
    TFetched get(const QString& url, const TDownloadRules& rules,
                 const TDownloadProgress& progress = {}, const TSink& sink = {});

private:
    // The TLS settings of every request.
    const QSslConfiguration& tlsConfiguration();

    TDownloaderOptions options;
    QNetworkAccessManager manager;
    QSslConfiguration sslConfig;
    // The system's CAs, read on a thread of their own until the first request needs them.
    std::future<QList<QSslCertificate>> systemAuthorities;
};
