#include "client/udownload.h"

#include "client/systemauthorities.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>
#include <QUrl>
#include <chrono>

namespace {

constexpr int kMaxRedirects = 10;
// What the HTTP client holds of a response before it is taken.
constexpr qint64 kReadBufferBytes = 1024 * 1024;
// How often a request looks whether it was cancelled.
constexpr int kCancelPollMs = 100;

} // namespace

TDownloader::TDownloader(TDownloaderOptions opts, QObject* parent)
    : QObject(parent), options(std::move(opts)) {
    // TLS trusts every CA file of the system's folders (also one put there without the hashed
    // name OpenSSL's own lookup needs) and, where the build or the caller names one, an extra
    // CA. Reading the system's takes longer than the progress window takes to come up: they are
    // read on a thread of their own meanwhile.
    sslConfig = QSslConfiguration::defaultConfiguration();
    sslConfig.setPeerVerifyMode(QSslSocket::VerifyPeer);
    systemAuthorities = std::async(std::launch::async, [] { return krv::SystemAuthorities(); });
}

namespace {

// Host and port as an address bar writes them ("[::1]:8443" for IPv6).
QString endpointText(const QUrl& url) {
    QUrl endpoint;
    endpoint.setHost(url.host());
    endpoint.setPort(url.port(url.scheme().toLower() == u"http" ? 80 : 443));
    return endpoint.authority();
}

// The certificate's subject as a distinguished name, most specific part first.
QString subjectText(const QSslCertificate& certificate) {
    const std::pair<QSslCertificate::SubjectInfo, const char*> parts[] = {
        {QSslCertificate::CommonName, "CN"},
        {QSslCertificate::OrganizationalUnitName, "OU"},
        {QSslCertificate::Organization, "O"},
        {QSslCertificate::LocalityName, "L"},
        {QSslCertificate::StateOrProvinceName, "ST"},
        {QSslCertificate::CountryName, "C"}};
    QStringList names;
    for (const auto& [info, label] : parts)
        for (const QString& value : certificate.subjectInfo(info))
            names << QLatin1String(label) + u'=' + value;
    return names.join(QLatin1String(", "));
}

} // namespace

// The system's CAs with the extra one, once they have been read (the first download waits for
// them); the progress window is up by now and stays drawn meanwhile.
const QSslConfiguration& TDownloader::tlsConfiguration() {
    if (!systemAuthorities.valid())
        return sslConfig;
    while (systemAuthorities.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        QCoreApplication::processEvents();
    QList<QSslCertificate> authorities = systemAuthorities.get();
    if (!options.caFile.isEmpty())
        authorities += QSslCertificate::fromPath(options.caFile, QSsl::Pem);
    if (!options.caPem.isEmpty())
        authorities += QSslCertificate::fromData(options.caPem, QSsl::Pem);
    sslConfig.setCaCertificates(authorities);
    return sslConfig;
}

TDownloader::TFetched TDownloader::get(const QString& url, const TDownloadRules& rules,
                                       const TDownloadProgress& progress, const TSink& sink) {
    const int readTimeout = rules.readTimeoutMs;
    const qint64 maxBytes = rules.maxBytes;
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != u"https" && scheme != u"http") || address.host().isEmpty())
        return {{}, TDownloadFailure{TDownloadCause::Address, url}};

    QNetworkRequest request(address);
    request.setSslConfiguration(tlsConfiguration());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Cache-Control", "no-cache");

    QNetworkReply* reply = manager.get(request);
    // What Qt holds of the response before it is taken: a package goes to its file as it comes.
    reply->setReadBufferSize(kReadBufferBytes);
    QUrl current = address; // the last server asked, after redirects
    bool timedOut = false;
    bool tooLarge = false;
    bool unstored = false;
    qint64 received = 0;
    QString subject;
    TFetched fetched;
    // The body goes to the sink as it comes, or is kept.
    const auto take = [&](const QByteArray& bytes) {
        received += bytes.size();
        if (received > maxBytes || bytes.isEmpty())
            return;
        if (!sink)
            fetched.body += bytes;
        else if (!sink(bytes))
            unstored = true;
    };

    // The connect time-out covers each connection until its request is sent, TLS included;
    // the read time-out then restarts with every piece of data (0 leaves it out).
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    connectTimer.setInterval(options.connectTimeoutMs);
    QTimer readTimer;
    readTimer.setSingleShot(true);
    readTimer.setInterval(readTimeout);
    const auto expire = [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    };
    const auto restartReading = [&readTimer, readTimeout] {
        if (readTimeout > 0)
            readTimer.start();
    };
    connect(&connectTimer, &QTimer::timeout, reply, expire);
    connect(&readTimer, &QTimer::timeout, reply, expire);
    // The whole download, from the first connection to the last byte.
    QTimer deadlineTimer;
    deadlineTimer.setSingleShot(true);
    connect(&deadlineTimer, &QTimer::timeout, reply, expire);
    if (rules.deadlineMs > 0)
        deadlineTimer.start(rules.deadlineMs);
    // The one who waits for it may cancel it.
    QTimer cancelPoll;
    if (progress.cancelled) {
        connect(&cancelPoll, &QTimer::timeout, reply, [&] {
            if (!fetched.cancelled && progress.cancelled()) {
                fetched.cancelled = true;
                reply->abort();
            }
        });
        cancelPoll.start(kCancelPollMs);
    }
    connect(reply, &QNetworkReply::socketStartedConnecting, &connectTimer,
            qOverload<>(&QTimer::start));
    connect(reply, &QNetworkReply::redirected, this, [&](const QUrl& to) {
        current = to;
        readTimer.stop();
        connectTimer.start();
    });
    connect(reply, &QNetworkReply::requestSent, this, [&] {
        connectTimer.stop();
        restartReading();
    });
    connectTimer.start();

    // A response announced or grown above the limit is dropped at once, not read to its end.
    const auto refuse = [reply, &tooLarge] {
        tooLarge = true;
        reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes)
            refuse();
    });
    connect(reply, &QNetworkReply::readyRead, this, [&] {
        take(reply->readAll());
        if (received > maxBytes)
            refuse();
        else if (unstored)
            reply->abort();
        else
            restartReading();
    });
    connect(reply, &QNetworkReply::sslErrors, this, [&](const QList<QSslError>& errors) {
        for (const QSslError& error : errors)
            if (subject.isEmpty() && !error.certificate().isNull())
                subject = subjectText(error.certificate());
    });

    bool begun = false;
    if (progress.begin || progress.work)
        connect(reply, &QNetworkReply::downloadProgress, this,
                [&progress, &begun](qint64 received, qint64 total) {
                    if (!begun) {
                        begun = true;
                        if (progress.begin)
                            progress.begin(total > 0 ? total : 0);
                    }
                    if (progress.work)
                        progress.work(received);
                });
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    disconnect(reply, nullptr, this, nullptr);
    connectTimer.stop();
    readTimer.stop();
    deadlineTimer.stop();
    cancelPoll.stop();
    if (progress.end)
        progress.end();
    // An aborted reply is closed and holds nothing more.
    if (!tooLarge && reply->isOpen())
        take(reply->readAll());
    if (received > maxBytes)
        tooLarge = true;

    const QNetworkReply::NetworkError error = reply->error();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Where a refused redirect would have led, as the last server named it.
    const QUrl redirectTarget = QUrl(QString::fromUtf8(reply->rawHeader("Location")));
    reply->deleteLater();
    const auto failed = [&fetched](TDownloadCause cause, const QString& detail) {
        fetched.body.clear();
        fetched.failure = TDownloadFailure{cause, detail};
        return fetched;
    };
    if (fetched.cancelled)
        return failed(TDownloadCause::Network, endpointText(current));
    if (tooLarge)
        return failed(TDownloadCause::TooLarge, SizeLimitText(maxBytes));
    if (unstored)
        return failed(TDownloadCause::Store, QString());
    if (timedOut || error == QNetworkReply::TimeoutError)
        return failed(TDownloadCause::TimedOut, endpointText(current));
    if (error == QNetworkReply::InsecureRedirectError ||
        error == QNetworkReply::TooManyRedirectsError)
        return failed(TDownloadCause::Redirect,
                      current.resolved(redirectTarget).toDisplayString(QUrl::RemoveUserInfo));
    if (status != 0 && (status < 200 || status >= 300))
        return failed(TDownloadCause::HttpStatus, QString::number(status));
    if (error == QNetworkReply::ConnectionRefusedError)
        return failed(TDownloadCause::Refused, endpointText(current));
    if (error == QNetworkReply::HostNotFoundError)
        return failed(TDownloadCause::HostNotFound, current.host());
    if (error == QNetworkReply::SslHandshakeFailedError && !subject.isEmpty())
        return failed(TDownloadCause::Untrusted, subject);
    if (error != QNetworkReply::NoError || status == 0)
        return failed(TDownloadCause::Network, endpointText(current));
    return fetched;
}
