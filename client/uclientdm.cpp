#include "client/uclientdm.h"

#include "texts/logcategories.h"

#include "generated/buildconfig.h"
#include "platform/archive/signature.h"
#include "platform/archive/zipextract.h"
#include "platform/files/writtenfile.h"
#include "shared/krvsettings.h"
#include "shared/ufolders.h"
#include "shared/uqttranslations.h"
#include "texts/uorvekinilang.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kStartupReadTimeoutMs = 30000;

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
    : QObject(parent), options(std::move(opts)),
      downloader({options.caFile, options.caPem, options.connectTimeoutMs}) {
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
    TDownloader::TFetched fetched;
    // A package goes to its file as it comes, under a temporary name until it is verified; the
    // cached configuration holds passwords and a package is run, so both are their user's only.
    krv::ReplacementFile package(target);
    if (name.isEmpty() || name == u"." || name == u"..")
        failure = TDownloadFailure{TDownloadCause::Address, sURL};
    else if (rules.signedPackage && !package.Open(krv::kPrivateFileMode))
        failure = TDownloadFailure{TDownloadCause::Store, QDir::toNativeSeparators(target)};
    else {
        fetched =
            rules.signedPackage
                ? downloader.get(sURL, rules, downloadProgress(true),
                                 [&package](QByteArrayView bytes) { return package.Write(bytes); })
                : downloader.get(sURL, rules, downloadProgress(false));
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
        const TDownloader::TFetched signature =
            downloader.get(sURL + QStringLiteral(".sig"), signatureRules);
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

TDownloadProgress TClientDM::downloadProgress(bool cancellable) {
    TDownloadProgress shown;
    shown.begin = [this](qint64 expected) { HTTPDownWorkBegin(expected); };
    shown.work = [this](qint64 received) { HTTPDownWork(received); };
    shown.end = [this] { HTTPDownWorkEnd(); };
    if (cancellable && options.progress)
        shown.cancelled = [this] { return options.progress->DownloadCancelled(); };
    return shown;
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
        qCWarning(lcClient).noquote() << QStringLiteral("%1 is not unpacked: %2")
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
