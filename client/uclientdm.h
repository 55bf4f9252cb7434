// The client's data module: created first, it gathers what the client needs before any window
// exists (paths, its own version, the maker's remote configuration, the language) and offers
// the downloads, the unpacking and the wait window the windows use.
#pragma once

#include "client/udownload.h"
#include "client/udownloadfailure.h"
#include "client/uprogress.h"
#include "client/uremoteconfig.h"
#include "shared/ulib.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

// Where the data module finds its server and its folder. Defaults come from the build settings
// and the running program; tests and support tools point it elsewhere.
struct TClientDMOptions {
    QString baseUrl;     // scheme, host and port of the configuration server
    QString programPath; // the client program; its folder holds the plug-in beside it
    QString caFile;      // a CA certificate trusted besides the system's; empty: none
    QByteArray caPem;    // and CA certificates given as PEM text (the build's); empty: none
    QString publicKey;   // the maker's Ed25519 key, 64 hex digits; empty: packages are refused
    int connectTimeoutMs = 10000; // for each connection, until its request is sent (TLS included)
    // The whole of each start-up download (the configuration, the language file), connection
    // included: a server that trickles its answer cannot hold the start-up longer.
    int startupDeadlineMs = 30000;
    TClientProgress* progress =
        nullptr; // the windows that show downloads and waits; none: nothing shown

    static TClientDMOptions FromBuild();
};

// The path of the running executable.
QString OwnProgramPath();

class TClientDM : public QObject, public TRemoteConfig {
    Q_OBJECT
public:
    // Runs the start-up sequence; afterwards either the fields are filled or the user was told
    // and TerminationRequested() is true.
    explicit TClientDM(TClientDMOptions options = TClientDMOptions::FromBuild(),
                       QObject* parent = nullptr);
    ~TClientDM() override;

    std::uint16_t Major = 0;
    std::uint16_t Minor = 0;
    std::uint16_t Release = 0;
    std::uint16_t Build = 0; // 0 when the program's version cannot be read
    QString iniSettings;
    QString pluginDll;
    TLocalFirmList oLocalFirmList;

    bool TerminationRequested() const { return bTerminate; }

    // The first firm of the remote configuration with that id, or none; the list keeps it.
    TFirmObject* firmFromId(std::uint16_t wId) const;

    // Applies the language chosen in the settings file from the language file.
    void LoadLanguage();

    // Downloads `sURL` into the client's folder with the download window showing `sCaption`.
    // Returns the stored file's path; on failure shows the download warning, its cause on a
    // second line, and returns empty. ReadTimeout is in milliseconds; 0 waits as long as data
    // keeps coming. A response above `maxBytes` fails.
    QString downloadFile(const QString& sCaption, const QString& sURL, int ReadTimeout,
                         qint64 maxBytes);
    // The same with every rule given.
    QString download(const QString& sCaption, const QString& sURL, const TDownloadRules& rules);

    // As downloadFile, for an update or component package: the archive is written to its file
    // as it arrives and stored only when its detached signature (the URL with ".sig" appended)
    // verifies against the maker's key; otherwise the download counts as failed. Its window
    // offers a cancel, which ends the download without a warning.
    QString downloadPackage(const QString& sCaption, const QString& sURL, int ReadTimeout,
                            qint64 maxBytes = PackageMaxBytes);

    // Extracts the archive into the client's folder; the path of its first entry, or empty when
    // the file is missing, unreadable or refused (a refused archive extracts nothing). A
    // refused archive is told as a failed download, why in the log.
    QString unzipFile(const QString& sZipFile);

    void ShowStatus(const QString& text);
    void CloseStatus();

    // Progress of the running download, as the HTTP client reports it.
    void HTTPDownWorkBegin(qint64 expected);
    void HTTPDownWork(qint64 received);
    void HTTPDownWorkEnd();

    // The folder of the files the client writes (settings, cached configuration, language
    // file, certificate store, downloads): the program's folder when the user may write there,
    // else the user's own folder (ufolders.h).
    QString ClientFolder() const { return sFolder; }
    // The folder of the program and the plug-in.
    QString ProgramFolder() const { return sProgramFolder; }
    // False for a packaged installation: the program cannot replace itself.
    bool ProgramFolderWritable() const { return bProgramFolderWritable; }
    // The cached configuration: the program's name with ".txt" in place of its extension, in
    // the client's folder.
    QString ConfigFileName() const;
    // The language file: the program's name with ".lang.ini" in place of its extension, in
    // the client's folder.
    QString LangFileName() const;
    // The store of the certificates trusted at first connection, in the client's folder.
    QString CertificateStoreFile() const;
    QString ConfigUrl() const;
    QString LangFileUrl() const;

private:
    void DataModuleCreate();
    void DataModuleDestroy();
    bool readConfiguration();
    void invalidSettings();
    void prepareUserFolder();
    // The download window's bar and, for a package, its cancel.
    TDownloadProgress downloadProgress(bool cancellable);
    std::optional<TDownloadFailure> store(const QString& target, const QByteArray& body);
    void tellFailure(const TDownloadFailure& failure);

    TClientDMOptions options;
    QString sFolder;
    QString sProgramFolder;
    bool bProgramFolderWritable = true;
    bool bTerminate = false;
    TDownloader downloader;
};
