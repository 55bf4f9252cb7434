#include "uclientdm.h"

#include "buildconfig.h"
#include "krvsettings.h"
#include "signature.h"
#include "ufolders.h"
#include "uorvekinilang.h"
#include "uqttranslations.h"
#include "writtenfile.h"
#include "zipextract.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslError>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int kStartupReadTimeoutMs = 30000;
constexpr int kMaxRedirects = 10;
// What the HTTP client holds of a response before the data module takes it.
constexpr qint64 kReadBufferBytes = 1024 * 1024;
// How often a package's download looks whether its window was cancelled.
constexpr int kCancelPollMs = 100;

constexpr const char* kCertificateStoreName = "krvclient.knownhosts";

// The program's file name with `suffix` in place of its extension (appended when it has none),
// in `folder`.
QString withSuffix(const QString& folder, const QString& program, const QString& suffix) {
    const QString name = QFileInfo(program).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return QDir(folder).filePath((dot > 0 ? name.left(dot) : name) + suffix);
}

TDownloadRules rulesOf(int readTimeoutMs, int deadlineMs, qint64 maxBytes) {
    TDownloadRules rules;
    rules.readTimeoutMs = readTimeoutMs;
    rules.deadlineMs = deadlineMs;
    rules.maxBytes = maxBytes;
    return rules;
}

} // namespace

QString OwnProgramPath() {
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

TClientDMOptions TClientDMOptions::FromBuild() {
    TClientDMOptions options;
    options.baseUrl = QString::fromUtf8(krv::build::ConfigBaseUrl);
    options.programPath = OwnProgramPath();
    options.caPem = QByteArray(krv::build::ExtraCaPem);
    options.publicKey = QString::fromLatin1(krv::build::UpdatePublicKey);
    return options;
}

TClientDM::TClientDM(TClientDMOptions opts, QObject* parent)
    : QObject(parent), options(std::move(opts)) {
    setObjectName(QStringLiteral("ClientDM"));
    DataModuleCreate();
}

TClientDM::~TClientDM() {
    DataModuleDestroy();
}

QString TClientDM::ConfigFileName() const {
    return withSuffix(sFolder, options.programPath, QStringLiteral(".txt"));
}

QString TClientDM::LangFileName() const {
    return withSuffix(sFolder, options.programPath, QStringLiteral(".lang.ini"));
}

QString TClientDM::CertificateStoreFile() const {
    return QDir(sFolder).filePath(QLatin1String(kCertificateStoreName));
}

QString TClientDM::ConfigUrl() const {
    return options.baseUrl + QLatin1String(ConfigPath);
}

QString TClientDM::LangFileUrl() const {
    return options.baseUrl + QLatin1String(LangFilePath);
}

void TClientDM::DataModuleCreate() {
    // TLS trusts every CA file of the system's folders (also one put there without the hashed
    // name OpenSSL's own lookup needs) and, where the build or the caller names one, an extra
    // CA. Reading the system's takes longer than the progress window takes to come up: they are
    // read on a thread of their own meanwhile.
    sslConfig = QSslConfiguration::defaultConfiguration();
    sslConfig.setPeerVerifyMode(QSslSocket::VerifyPeer);
    systemAuthorities = std::async(std::launch::async, &QSslConfiguration::systemCaCertificates);
    sProgramFolder = QFileInfo(options.programPath).absolutePath();
    bProgramFolderWritable = IsFolderWritable(sProgramFolder);
    sFolder = WritableFolder(sProgramFolder);
    if (!bProgramFolderWritable)
        prepareUserFolder();
    iniSettings = SettingsFilePath(sProgramFolder);
    pluginDll = QDir(sProgramFolder).filePath(QStringLiteral("krvrdpplugin.so"));
    oFirmList.clear();
    oLocalFirmList.clear();
    if (!GetFileVersion(options.programPath, Major, Minor, Release, Build))
        Build = 0;

    // The first boxes (a download that fails) come before the language file is read: their
    // buttons speak the catalogue's language as it stands.
    LoadQtTranslations();
    // A failed download has been reported; an earlier copy, if any, is read below. Each is
    // stored only once it reads as what it should be, so that an answer the client cannot read
    // never takes the place of the copy that stands in for it.
    const QString caption = GetLangText(QStringLiteral("Client_Info_DownSetting"));
    TDownloadRules config =
        rulesOf(kStartupReadTimeoutMs, options.startupDeadlineMs, ConfigMaxBytes);
    config.usable = [](const QByteArray& body) {
        QByteArray document = body;
        DescrambleStream(document, krv::build::ConfigScrambleKey);
        return ParseRemoteConfig(document).has_value();
    };
    download(caption, ConfigUrl(), config);
    TDownloadRules language =
        rulesOf(kStartupReadTimeoutMs, options.startupDeadlineMs, LangFileMaxBytes);
    language.usable = IsLangFileDocument;
    download(caption, LangFileUrl(), language);
    LoadLanguage();
    if (!readConfiguration())
        invalidSettings();
}

void TClientDM::DataModuleDestroy() {
    oFirmList.clear();
    oLocalFirmList.clear();
    if (options.progress)
        options.progress->DownloadClose();
}

bool TClientDM::readConfiguration() {
    QFile file(ConfigFileName());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    QByteArray document = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    DescrambleStream(document, krv::build::ConfigScrambleKey);
    std::optional<TRemoteConfig> config = ParseRemoteConfig(document);
    if (!config)
        return false;
    static_cast<TRemoteConfig&>(*this) = std::move(*config);
    return true;
}

// The user's folder stands in for the program's: created private (the cached configuration
// holds passwords), and given a copy of each written file the installation brings along (a
// settings file the administrator prepared, say) that the user does not have yet.
void TClientDM::prepareUserFolder() {
    if (!QFileInfo::exists(sFolder) && QDir().mkpath(sFolder))
        QFile::setPermissions(sFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString names[] = {QLatin1String(SettingsFileName), QFileInfo(LangFileName()).fileName(),
                             QFileInfo(ConfigFileName()).fileName(),
                             QLatin1String(kCertificateStoreName)};
    for (const QString& name : names) {
        const QString shipped = QDir(sProgramFolder).filePath(name);
        const QString own = QDir(sFolder).filePath(name);
        if (QFileInfo::exists(own) || !QFileInfo::exists(shipped) || !QFile::copy(shipped, own))
            continue;
        QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner);
    }
}

void TClientDM::invalidSettings() {
    ErrorBox(GetLangText(QStringLiteral("Client_Error_InvalidSettings")));
    bTerminate = true;
    TerminateApplication();
}

TFirmObject* TClientDM::firmFromId(std::uint16_t wId) const {
    return ::firmFromId(oFirmList, wId);
}

void TClientDM::LoadLanguage() {
    CurrentLanguage = ReadLanguageSetting(iniSettings);
    LoadLangFile(LangFileName());
    // Qt's own texts (message-box buttons, standard dialogs) follow the chosen language too.
    LoadQtTranslations();
}

QString TClientDM::downloadFile(const QString& sCaption, const QString& sURL, int ReadTimeout,
                                qint64 maxBytes) {
    return download(sCaption, sURL, rulesOf(ReadTimeout, 0, maxBytes));
}

QString TClientDM::downloadPackage(const QString& sCaption, const QString& sURL, int ReadTimeout,
                                   qint64 maxBytes) {
    TDownloadRules rules = rulesOf(ReadTimeout, 0, maxBytes);
    rules.signedPackage = true;
    return download(sCaption, sURL, rules);
}

void TClientDM::tellFailure(const TDownloadFailure& failure) {
    ErrorBox(GetLangText(QStringLiteral("Client_Warning_DownloadFail")) + u'\r' +
             DownloadFailureText(failure));
}

QString TClientDM::download(const QString& sCaption, const QString& sURL,
                            const TDownloadRules& rules) {
    const QString name = UrlFileName(sURL);
    const QString target = QDir(sFolder).filePath(name);
    if (options.progress)
        options.progress->DownloadOpen(sCaption, rules.signedPackage);

    std::optional<TDownloadFailure> failure;
    TFetched fetched;
    // A package goes to its file as it comes, under a temporary name until it is verified; the
    // cached configuration holds passwords and a package is run, so both are their user's only.
    krv::ReplacementFile package(target);
    if (name.isEmpty() || name == u"." || name == u"..")
        failure = TDownloadFailure{TDownloadCause::Address, sURL};
    else if (rules.signedPackage && !package.Open(krv::kPrivateFileMode))
        failure = TDownloadFailure{TDownloadCause::Store, QDir::toNativeSeparators(target)};
    else {
        fetched = rules.signedPackage
                      ? get(sURL, rules, true,
                            [&package](QByteArrayView bytes) { return package.Write(bytes); })
                      : get(sURL, rules, true);
        failure = fetched.failure;
        // The file that could not take the package's bytes.
        if (failure && failure->cause == TDownloadCause::Store && failure->detail.isEmpty())
            failure->detail = QDir::toNativeSeparators(target);
    }
    if (!failure && rules.usable && !rules.usable(fetched.body))
        failure = TDownloadFailure{TDownloadCause::Unusable, name};
    if (!failure && rules.signedPackage) {
        // The signature is fetched only once the archive came; it is small and needs no bar.
        // Whatever keeps it from verifying, the package is refused for that.
        TDownloadRules signatureRules = rules;
        signatureRules.maxBytes = SignatureMaxBytes;
        signatureRules.signedPackage = false;
        const TFetched signature = get(sURL + QStringLiteral(".sig"), signatureRules, false);
        if (signature.failure || !package.Device().flush() ||
            !krv::VerifyPackageFile(package.TemporaryPath(), signature.body, options.publicKey))
            failure = TDownloadFailure{TDownloadCause::Signature, {}};
        else if (!package.Commit())
            failure = TDownloadFailure{TDownloadCause::Store, QDir::toNativeSeparators(target)};
    } else if (!failure) {
        failure = store(target, fetched.body);
    }
    package.Discard();
    // A download the user cancelled is no failure to tell them of.
    if (failure && !fetched.cancelled)
        tellFailure(*failure);

    if (options.progress)
        options.progress->DownloadClose();
    QCoreApplication::processEvents();
    return failure ? QString() : target;
}

// Written whole under a temporary name and renamed, so a failure keeps the earlier copy; the
// cached configuration holds passwords, so downloads are readable by their user only, from
// before their first byte.
std::optional<TDownloadFailure> TClientDM::store(const QString& target, const QByteArray& body) {
    if (krv::ReplaceFile(target, body, krv::kPrivateFileMode))
        return std::nullopt;
    return TDownloadFailure{TDownloadCause::Store, QDir::toNativeSeparators(target)};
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
const QSslConfiguration& TClientDM::tlsConfiguration() {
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

TClientDM::TFetched TClientDM::get(const QString& url, const TDownloadRules& rules,
                                   bool withProgress, const TSink& sink) {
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

    QNetworkReply* reply = HTTPDown.get(request);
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
    // A package's window may be cancelled by the user.
    QTimer cancelPoll;
    if (rules.signedPackage && options.progress) {
        connect(&cancelPoll, &QTimer::timeout, reply, [&] {
            if (!fetched.cancelled && options.progress->DownloadCancelled()) {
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
    if (withProgress)
        connect(reply, &QNetworkReply::downloadProgress, this,
                [this, &begun](qint64 received, qint64 total) {
                    if (!begun) {
                        begun = true;
                        HTTPDownWorkBegin(total > 0 ? total : 0);
                    }
                    HTTPDownWork(received);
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
    if (withProgress)
        HTTPDownWorkEnd();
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

void TClientDM::HTTPDownWorkBegin(qint64 expected) {
    if (options.progress)
        options.progress->DownloadWorkBegin(expected);
    QCoreApplication::processEvents();
}

void TClientDM::HTTPDownWork(qint64 received) {
    if (options.progress)
        options.progress->DownloadWork(received);
    QCoreApplication::processEvents();
}

void TClientDM::HTTPDownWorkEnd() {
    if (options.progress)
        options.progress->DownloadClose();
    QCoreApplication::processEvents();
}

QString TClientDM::unzipFile(const QString& sZipFile) {
    if (!QFileInfo::exists(sZipFile))
        return {};
    const krv::ZipExtractResult result = krv::ExtractZip(sZipFile, sFolder);
    if (!result.ok) {
        // Told as a package whose signature fails is: nothing of it is used. What was refused
        // (the entry's name) is for the log.
        qWarning().noquote() << QStringLiteral("%1 is not unpacked: %2")
                                    .arg(QDir::toNativeSeparators(sZipFile), result.error);
        tellFailure(TDownloadFailure{TDownloadCause::Archive, {}});
        return {};
    }
    return QDir(sFolder).filePath(result.firstEntry);
}

void TClientDM::ShowStatus(const QString& text) {
    if (options.progress)
        options.progress->ShowStatus(text);
}

void TClientDM::CloseStatus() {
    if (options.progress)
        options.progress->CloseStatus();
}
