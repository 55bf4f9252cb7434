#include "uclientdm.h"

#include "buildconfig.h"
#include "krvsettings.h"
#include "signature.h"
#include "ufolders.h"
#include "uorvekinilang.h"
#include "uqttranslations.h"
#include "zipextract.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int kStartupReadTimeoutMs = 30000;
constexpr int kMaxRedirects = 10;

constexpr const char* kCertificateStoreName = "krvclient.knownhosts";

// The program's file name with `suffix` in place of its extension (appended when it has none),
// in `folder`.
QString withSuffix(const QString& folder, const QString& program, const QString& suffix) {
    const QString name = QFileInfo(program).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return QDir(folder).filePath((dot > 0 ? name.left(dot) : name) + suffix);
}

} // namespace

QString OwnProgramPath() {
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

TClientDMOptions TClientDMOptions::FromBuild() {
    TClientDMOptions options;
    options.baseUrl = QString::fromUtf8(krv::build::ConfigBaseUrl);
    options.programPath = OwnProgramPath();
    options.caFile = QString::fromUtf8(krv::build::ExtraCaFile);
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

    // TLS trusts the system's CAs and, where the build names one, an extra CA file.
    sslConfig = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> authorities = QSslConfiguration::systemCaCertificates();
    if (!options.caFile.isEmpty())
        authorities += QSslCertificate::fromPath(options.caFile, QSsl::Pem);
    sslConfig.setCaCertificates(authorities);
    sslConfig.setPeerVerifyMode(QSslSocket::VerifyPeer);

    // A failed download has been reported; an earlier copy, if any, is read below.
    const QString caption = GetLangText(QStringLiteral("Client_Info_DownSetting"));
    downloadFile(caption, ConfigUrl(), kStartupReadTimeoutMs);
    downloadFile(caption, LangFileUrl(), kStartupReadTimeoutMs);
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

QString TClientDM::downloadFile(const QString& sCaption, const QString& sURL, int ReadTimeout) {
    return download(sCaption, sURL, ReadTimeout, false);
}

QString TClientDM::downloadPackage(const QString& sCaption, const QString& sURL, int ReadTimeout) {
    return download(sCaption, sURL, ReadTimeout, true);
}

QString TClientDM::download(const QString& sCaption, const QString& sURL, int ReadTimeout,
                            bool signedPackage) {
    const QString name = UrlFileName(sURL);
    const QString target = QDir(sFolder).filePath(name);
    if (options.progress)
        options.progress->DownloadOpen(sCaption);

    bool stored = false;
    std::optional<QByteArray> body = get(sURL, ReadTimeout, true);
    if (body && signedPackage) {
        // The signature is fetched only once the archive came; it is small and needs no bar.
        const std::optional<QByteArray> signature =
            get(sURL + QStringLiteral(".sig"), ReadTimeout, false);
        if (!signature || !krv::VerifyEd25519(*body, *signature, options.publicKey))
            body.reset();
    }
    if (body && !name.isEmpty() && name != u"." && name != u"..") {
        // Written under a temporary name and renamed, so a failure keeps the earlier copy; the
        // cached configuration holds passwords, so downloads are readable by their user only.
        QSaveFile file(target);
        stored = file.open(QIODevice::WriteOnly) && file.write(*body) == body->size() &&
                 file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) && file.commit();
    }
    if (!stored)
        ErrorBox(GetLangText(QStringLiteral("Client_Warning_DownloadFail")));

    if (options.progress)
        options.progress->DownloadClose();
    QCoreApplication::processEvents();
    return stored ? target : QString();
}

std::optional<QByteArray> TClientDM::get(const QString& url, int readTimeout, bool withProgress) {
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != u"https" && scheme != u"http") || address.host().isEmpty())
        return std::nullopt;

    QNetworkRequest request(address);
    request.setSslConfiguration(sslConfig);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Cache-Control", "no-cache");
    // The read time-out restarts with every piece of data; 0 leaves it out.
    request.setTransferTimeout(readTimeout > 0 ? readTimeout : 0);

    QNetworkReply* reply = HTTPDown.get(request);
    // The connect time-out covers each connection until its request is sent, TLS included.
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    connectTimer.setInterval(options.connectTimeoutMs);
    connect(&connectTimer, &QTimer::timeout, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::socketStartedConnecting, &connectTimer,
            qOverload<>(&QTimer::start));
    connect(reply, &QNetworkReply::redirected, &connectTimer, qOverload<>(&QTimer::start));
    connect(reply, &QNetworkReply::requestSent, &connectTimer, &QTimer::stop);
    connectTimer.start();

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
    if (withProgress)
        HTTPDownWorkEnd();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    std::optional<QByteArray> body;
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
        body = reply->readAll();
    reply->deleteLater();
    return body;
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
    if (!result.ok)
        return {};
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
