// The data module's start-up, downloads and update step against a real HTTPS server on
// 127.0.0.1 whose certificates come from a test CA.
#include "client/uclientdm.h"
#include "client/uupdate.h"
#include "client/windows/udownstatus.h"
#include "client/windows/uprogresswindows.h"
#include "generated/buildconfig.h"
#include "platform/archive/signature.h"
#include "tests/client/zipmaker.h"
#include "tests/fixtures/https/httpsserver.h"
#include "tests/support/formchild.h"
#include "tests/support/qtprint.h"
#include "tests/support/readonlyfolder.h"
#include "texts/uorvekinilang.h"
#include "texts/uresources.h"
#include <QItemSelectionModel>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using krvtest::HttpsServer;

// The expected texts are spelled out rather than looked up in the catalogue, so that a changed
// text is noticed. They are Turkish because the fixture sets language 0.
const QString kDownloadFail = QString::fromUtf8("Yükleme başarısız oldu. Lütfen tekrar deneyiniz.");

// The download warning with its cause on the second line.
QString failedBecause(const QString& cause) {
    // The separator is a carriage return, not a line feed; the test of the diagnostic replaces
    // this very character in the expected output.
    return kDownloadFail + u'\r' + cause;
}
QString refused(const QString& baseUrl) {
    return failedBecause(QString::fromUtf8("Sunucu bağlantıyı kabul etmedi: ") +
                         QUrl(baseUrl).authority());
}
QString timedOut(quint16 port) {
    return failedBecause(
        QString::fromUtf8("Sunucu zamanında yanıt vermedi: 127.0.0.1:%1").arg(port));
}
QString httpStatus(int status) {
    return failedBecause(
        QString::fromUtf8("Sunucu isteği HTTP %1 durumuyla yanıtladı.").arg(status));
}
// This is built from kDownloadFail when the program starts, so it has to stay below it: objects at
// namespace scope in one file are initialised in the order of their definitions.
const QString kBadSignature =
    failedBecause(QString::fromUtf8("İndirilen paketin imzası doğrulanamadı."));
// FILE.sig for `bytes` in the form krvpublish writes by default.
std::optional<QByteArray> signDigestForm(const QByteArray& privatePem, const QByteArray& bytes) {
    // The statement is made from bytes in memory here; for a package on disk,
    // krv::PackageStatementOfFile gives it. The result is empty when the signing fails.
    return krv::SignPackage(
        privatePem, krv::PackageStatement(
                        bytes.size(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha512)));
}
const QString kInvalidSettings = QString::fromUtf8(
    "Firma listesi okunamıyor. Lütfen internet bağlantınızı kontrol ederek programı tekrar "
    "çalıştırınız. Problemin devam etmesi halinde lütfen destek merkezimize başvurunuz.");

// Only firm 7 is usable: 8 is not active and 9 has port 0, which is why the tests expect a list of
// one. document() puts the address of the running server in the place of %BASE%.
const QByteArray kDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<krv build=\"120\">"
    "<updateurl>%BASE%/pkg/update.zip</updateurl>"
    "<mainmessage>Duyuru\nikinci</mainmessage><mainmessageen>News</mainmessageen>"
    "<hosts>"
    "<h active=\"1\" id=\"7\" name=\"Firma A\" host=\"a.example\" port=\"3389\" pass=\"s3cret\"/>"
    "<h active=\"0\" id=\"8\" name=\"B\" host=\"b.example\" port=\"3389\" pass=\"p\"/>"
    "<h active=\"1\" id=\"9\" name=\"C\" host=\"c.example\" port=\"0\" pass=\"p\"/>"
    "</hosts></krv>";

QByteArray scrambled(QByteArray document) {
    // The same transformation scrambles and unscrambles, so applying the reading function to plain
    // text gives what a server has to publish. The parameter is a copy, and the caller's document
    // stays plain.
    DescrambleStream(document, krv::build::ConfigScrambleKey);
    return document;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A port on 127.0.0.1 where nothing listens.
quint16 closedPort() {
    // For port 0 the system picks a free port. The probe is closed before the number is used, so a
    // connection there is refused at once instead of waiting for a time-out.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Each test has its own folder, server and signing key. Making a TClientDM runs the whole start-up
// with its downloads, so a test publishes files and writes cached copies before it makes one.
// Message boxes are answered with false and their texts collected, so a test compares what the
// user was told, in order.
class ClientDM : public ::testing::Test {
protected:
    QTemporaryDir folder;
    std::unique_ptr<HttpsServer> server;
    QStringList messages;
    std::optional<krv::Ed25519KeyPair> maker = krv::GenerateEd25519();
    // Mutable because options() is const but hands out a pointer through which the windows are
    // used. As a member it outlives the data modules that the tests make.
    mutable TWindowProgress windows;
    QByteArray savedDataHome;

    void SetUp() override {
        const krvtest::TestCertificates& certs = krvtest::TestCertificates::Get();
        ASSERT_TRUE(certs.ok) << certs.error.toStdString();
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(maker);
        server = std::make_unique<HttpsServer>();
        ASSERT_TRUE(server->listening());
        // Each start-up also asks for the language file. Without this one, tests that expect no
        // messages would get a warning about it.
        server->setFile(LangFilePath, "[0]\n");
        // A program folder the user may not write to sends the written files to the user's
        // folder: never the real one.
        savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", folder.filePath("userdata").toLocal8Bit());
        resetCatalogue();
        SetMessageBoxHandler([this](TMessageBoxKind, const QString& text) {
            messages << text;
            return false;
        });
    }
    void TearDown() override {
        // The handler holds the address of this fixture and has to go before the fixture does.
        SetMessageBoxHandler({});
        resetCatalogue();
        // A variable that was not set comes back empty, which the XDG base directory rules treat
        // like unset.
        qputenv("XDG_DATA_HOME", savedDataHome);
    }

    static void resetCatalogue() {
        // The catalogue and the language belong to the whole process. A data module that applied a
        // language file leaves its texts there, and the next test would compare against them.
        Catalogue() = DefaultCatalogue();
        CurrentLanguage = 0;
    }

    TClientDMOptions options(const QString& baseUrl = {}) const {
        TClientDMOptions o;
        // An empty address means the fixture's own server. programPath need not name an existing
        // file: its folder is where the client's files go, and its name becomes part of the user's
        // folder.
        o.baseUrl = baseUrl.isEmpty() ? server->baseUrl() : baseUrl;
        o.programPath = folder.filePath("krvclient");
        o.caFile = krvtest::TestCertificates::Get().caFile;
        o.publicKey = maker->publicKeyHex;
        o.progress = &windows;
        return o;
    }
    QByteArray document() const {
        return QByteArray(kDocument).replace("%BASE%", server->baseUrl().toUtf8());
    }
    void publish(const QByteArray& bytes) { server->setFile(ConfigPath, bytes); }
    QString cached() const { return folder.filePath("krvclient.txt"); }
    // A body of `size` bytes sent 64 KiB at a time with `pauseMs` between the pieces.
    static krvtest::Response paced(qsizetype size, char fill, int pauseMs) {
        // The pauses set how long a transfer takes: 1 MiB with 40 ms is 16 pieces and about 0.6 s,
        // 8 MiB with 100 ms is 128 pieces and about 13 s.
        krvtest::Response response;
        response.body = QByteArray(size, fill);
        response.pieceSize = 64 * 1024;
        response.pauseMs = pauseMs;
        return response;
    }
    void servePackage(const QString& path, const QByteArray& bytes) {
        server->setFile(path, bytes);
        // The client looks for the signature at the package's own address with ".sig" added.
        server->setFile(path + ".sig", *signDigestForm(maker->privatePem, bytes));
    }
};

TEST_F(ClientDM, AValidConfigurationFillsTheModule) {
    publish(scrambled(document()));
    server->setFile(LangFilePath, "[1]\nClient_Warning_DownloadFail=Download failed.\n");
    ASSERT_TRUE(writeFile(folder.filePath("krvclient.ini"), "[general]\nlanguage=1\n"));
    ASSERT_TRUE(writeFile(cached(), "old copy"));
    // In Qt's flags 0x6644 is read and write for the owner and read for group and others. The
    // start-up has to narrow this, not carry it over from the file it replaces.
    ASSERT_TRUE(QFile::setPermissions(cached(), QFile::Permissions(0x6644)));

    TClientDM dm(options());
    EXPECT_EQ(messages, QStringList());
    EXPECT_FALSE(dm.TerminationRequested());
    EXPECT_EQ(dm.wBuild, 120);
    EXPECT_EQ(dm.updateURL, server->baseUrl() + "/pkg/update.zip");
    EXPECT_EQ(dm.sMainMessageTR, "Duyuru\nikinci");
    EXPECT_EQ(dm.sMainMessageEN, "News");
    ASSERT_EQ(dm.oFirmList.size(), 1u);
    EXPECT_EQ(dm.firmFromId(7)->Pass, "s3cret");
    // The inactive firm is left out of the list, so looking it up by its id gives null.
    EXPECT_EQ(dm.firmFromId(8), nullptr);
    EXPECT_TRUE(dm.oLocalFirmList.empty());
    EXPECT_EQ(dm.iniSettings, folder.filePath("krvclient.ini"));
    // This checks a path only; no plug-in stands in the folder.
    EXPECT_EQ(dm.pluginDll, folder.filePath("krvrdpplugin.so"));
    EXPECT_EQ(dm.Build, 0); // no program file with a version stands in the folder
    // The cached copy holds passwords: replaced, and readable by its user only.
    EXPECT_EQ(readFile(cached()), scrambled(document()));
    struct stat status;
    ASSERT_EQ(stat(QFile::encodeName(cached()).constData(), &status), 0);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so those must be
    // clear as well.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    // The language file came down and the chosen language applies.
    EXPECT_EQ(CurrentLanguage, 1);
    EXPECT_EQ(GetLangText("Client_Warning_DownloadFail"), "Download failed.");
    // One request for each file: a start-up that succeeds asks for nothing twice.
    EXPECT_EQ(server->hits(ConfigPath), 1);
    EXPECT_EQ(server->hits(LangFilePath), 1);
}

// A link in the place of the cached configuration or the language file is replaced by the
// download; what it led to is left as it was.
TEST_F(ClientDM, ADownloadReplacesALinkInItsPlace) {
    publish(scrambled(document()));
    const QString elsewhere = folder.filePath("passwd");
    // Both links lead to this file. Storing a download by opening the existing name would write
    // through the link and overwrite it, so the new file has to take over the name itself.
    ASSERT_TRUE(writeFile(elsewhere, "root:x:0:0:root:/root:/bin/bash\n"));
    ASSERT_TRUE(QFile::link(elsewhere, cached()));
    ASSERT_TRUE(QFile::link(elsewhere, folder.filePath("krvclient.lang.ini")));
    TClientDM dm(options());
    EXPECT_EQ(messages, QStringList());
    EXPECT_EQ(dm.oFirmList.size(), 1u);
    EXPECT_FALSE(QFileInfo(cached()).isSymLink());
    EXPECT_FALSE(QFileInfo(folder.filePath("krvclient.lang.ini")).isSymLink());
    EXPECT_EQ(readFile(cached()), scrambled(document()));
    EXPECT_EQ(readFile(elsewhere), "root:x:0:0:root:/root:/bin/bash\n");
}

// An answer the client cannot read is a failed download: it never takes the place of the copy
// of an earlier run, which stands in; without one the start-up ends.
TEST_F(ClientDM, AnAnswerThatCannotBeReadIsAFailedDownloadAndTheCachedCopyStands) {
    // Each entity repeats the one before it ten times, so g stands for a million times a, some
    // twenty million characters from a document of well under a kilobyte. It is scrambled like a
    // proper configuration in the case below, so that it gets as far as the XML reader.
    const QByteArray bomb =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c "
        "\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e "
        "\"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
        "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g "
        "\"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
        "]>\n<r build=\"121\"><mainmessage>&g;</mainmessage></r>";
    const QByteArray langFile = "[1]\nClient_Warning_DownloadFail=Download failed.\n";
    const QString configUnusable =
        failedBecause(QString::fromUtf8("Sunucunun gönderdiği krvclient.txt dosyası okunamıyor."));
    const QString langUnusable = failedBecause(
        QString::fromUtf8("Sunucunun gönderdiği krvclient.lang.ini dosyası okunamıyor."));
    // Each case spoils one of the two files and serves the other one intact, so exactly one
    // message is expected. The binary language file is given with its length because it contains
    // zero bytes, and it even ends in a valid section line.
    const struct {
        const char* what;
        QByteArray config;
        QByteArray lang;
        QStringList told;
    } cases[] = {
        {"configuration not scrambled", document(), langFile, {configUnusable}},
        {"configuration with id x7",
         scrambled(QByteArray(document()).replace("id=\"7\"", "id=\"x7\"")),
         langFile,
         {configUnusable}},
        {"configuration without build",
         scrambled(QByteArray(document()).replace("build=\"120\"", "")),
         langFile,
         {configUnusable}},
        {"configuration empty", "", langFile, {configUnusable}},
        {"configuration cut off",
         scrambled(document().left(document().size() / 2)),
         langFile,
         {configUnusable}},
        {"configuration an entity bomb", scrambled(bomb), langFile, {configUnusable}},
        {"language file empty", scrambled(document()), "", {langUnusable}},
        {"language file an error page",
         scrambled(document()),
         "<html><body>Service unavailable</body></html>",
         {langUnusable}},
        {"language file of binary bytes",
         scrambled(document()),
         QByteArray("\x89PNG\r\n\x1a\n\0\0[1]\n", 14),
         {langUnusable}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // What an earlier run stored.
        ASSERT_TRUE(writeFile(cached(), scrambled(document())));
        ASSERT_TRUE(writeFile(folder.filePath("krvclient.lang.ini"), langFile));
        ASSERT_TRUE(writeFile(folder.filePath("krvclient.ini"), "[general]\nlanguage=1\n"));
        // With the built-in texts back, the "Download failed." checked at the end of the round can
        // only come from the stored language file.
        resetCatalogue();
        messages.clear();
        publish(c.config);
        server->setFile(LangFilePath, c.lang);
        QElapsedTimer clock;
        clock.start();
        TClientDM dm(options());
        // An XML reader that expanded the entities without a limit could be caught here; the other
        // cases need far less time.
        EXPECT_LT(clock.elapsed(), 10000);
        // Told in Turkish: the warnings come before the language file is applied.
        EXPECT_EQ(messages, c.told);
        EXPECT_FALSE(dm.TerminationRequested());
        // Byte for byte the earlier copy: a refused answer may not reach the file even for a
        // moment that a later step would have to repair.
        EXPECT_EQ(readFile(cached()), scrambled(document()));
        EXPECT_EQ(readFile(folder.filePath("krvclient.lang.ini")), langFile);
        EXPECT_EQ(dm.wBuild, 120);
        EXPECT_EQ(dm.oFirmList.size(), 1u);
        EXPECT_EQ(GetLangText("Client_Warning_DownloadFail"), "Download failed.");
        // A refused answer may not leave a hidden partial file beside the copies either.
        EXPECT_EQ(QDir(folder.path()).entryList({".krvclient*"}, QDir::Hidden | QDir::Files),
                  QStringList());
    }
    // Without an earlier copy the start-up cannot go on.
    QFile::remove(cached());
    QFile::remove(folder.filePath("krvclient.lang.ini"));
    resetCatalogue();
    messages.clear();
    // The configuration is empty and no copy is left, so two messages follow: the failed download,
    // then the one that ends the start-up. The language file is in order and adds none.
    publish("");
    server->setFile(LangFilePath, "[0]\n");
    TClientDM dm(options());
    EXPECT_EQ(messages, QStringList({configUnusable, kInvalidSettings}));
    EXPECT_TRUE(dm.TerminationRequested());
    // The refused bytes are not stored even when there is nothing they would replace.
    EXPECT_FALSE(QFile::exists(cached()));
}

// A server that sends its answer a byte at a time never stops for long enough for the read
// time-out: the start-up's deadline ends each download, told as a time-out, and the copy of an
// earlier run stands in.
TEST_F(ClientDM, AServerThatTricklesItsAnswerMeetsTheStartUpsDeadline) {
    ASSERT_TRUE(writeFile(cached(), scrambled(document())));
    krvtest::Response trickle;
    trickle.body = scrambled(document());
    // One byte every 200 ms: the configuration, several hundred bytes long, would need more than a
    // minute, and the 50 bytes of the language file about 10 s. Both are far beyond the deadline
    // set below, while no single pause is long.
    trickle.pieceSize = 1;
    trickle.pauseMs = 200;
    server->setResponse(ConfigPath, trickle);
    trickle.body = "[0]\n; a language file that takes its time to come\n";
    server->setResponse(LangFilePath, trickle);
    TClientDMOptions o = options();
    o.startupDeadlineMs = 1500;
    QElapsedTimer clock;
    clock.start();
    TClientDM dm(o);
    // Even if each of the two downloads used up 1.5 s of its own, the start-up would be over after
    // 3 s; the rest is room for a busy machine.
    EXPECT_LT(clock.elapsed(), 6000);
    EXPECT_EQ(messages, QStringList({timedOut(server->port()), timedOut(server->port())}));
    EXPECT_FALSE(dm.TerminationRequested());
    EXPECT_EQ(readFile(cached()), scrambled(document()));
    EXPECT_EQ(dm.oFirmList.size(), 1u);
}

TEST_F(ClientDM, WithoutTheServerTheCopyOfAnEarlierRunIsUsed) {
    // A single address is used for both start-ups, so the only difference between them is the
    // cached copy.
    const QString unreachable = QStringLiteral("https://127.0.0.1:%1").arg(closedPort());
    {
        TClientDM dm(options(unreachable));
        // One refusal for each of the two files, then the message that ends the start-up because
        // there is no configuration.
        EXPECT_EQ(messages,
                  QStringList({refused(unreachable), refused(unreachable), kInvalidSettings}));
        EXPECT_TRUE(dm.TerminationRequested());
    }
    messages.clear();
    ASSERT_TRUE(writeFile(cached(), scrambled(document())));
    TClientDM dm(options(unreachable));
    EXPECT_EQ(messages, QStringList({refused(unreachable), refused(unreachable)}));
    // There is no copy of the language file here either, and the start-up still goes on: it cannot
    // do without the configuration, but the built-in texts can stand in for the language file.
    EXPECT_FALSE(dm.TerminationRequested());
    EXPECT_EQ(dm.wBuild, 120);
    EXPECT_EQ(dm.oFirmList.size(), 1u);
}

TEST_F(ClientDM, AFailedDownloadKeepsTheEarlierCopy) {
    ASSERT_TRUE(writeFile(cached(), scrambled(document())));
    // The error answer has a body. If the status were ignored, "busy" would be taken for the
    // configuration.
    server->setResponse(ConfigPath, {500, "busy", {}, false, 0, 0});
    TClientDM dm(options());
    EXPECT_EQ(messages, QStringList({httpStatus(500)}));
    EXPECT_EQ(readFile(cached()), scrambled(document()));
    EXPECT_EQ(dm.oFirmList.size(), 1u);
}

TEST_F(ClientDM, ADownloadThatCannotBeStoredCountsAsFailed) {
    publish(scrambled(document()));
    // A folder below a regular file refuses every write, root's too; the user's folder, where
    // the written files go then, likewise.
    ASSERT_TRUE(writeFile(folder.filePath("plain"), "x"));
    // The user's folder is moved below the same regular file, so the second place to write fails
    // too. TearDown puts the variable back.
    qputenv("XDG_DATA_HOME", folder.filePath("plain/data").toLocal8Bit());
    TClientDMOptions o = options();
    o.programPath = folder.filePath("plain/krvclient");
    TClientDM dm(o);
    const QString notSaved = QString::fromUtf8("İndirilen dosya kaydedilemedi: ") +
                             folder.filePath("plain/data/krvclient/");
    // The messages name the path in the user's folder, the place where the files would have gone
    // once the program's folder was ruled out.
    EXPECT_EQ(messages,
              QStringList({failedBecause(notSaved + "krvclient.txt"),
                           failedBecause(notSaved + "krvclient.lang.ini"), kInvalidSettings}));
    EXPECT_TRUE(dm.TerminationRequested());
    // The file was fetched, and fetched once: the failure comes from storing it and does not lead
    // to another download.
    EXPECT_EQ(server->hits(ConfigPath), 1);
}

TEST_F(ClientDM, RedirectsAreFollowed) {
    // The configuration takes two steps, first to a full address and then to a bare path, which
    // has to be resolved against the server that sent it.
    server->setRedirect(ConfigPath, server->baseUrl() + "/moved/krvclient.txt");
    server->setRedirect("/moved/krvclient.txt", "/final/krvclient.txt", 301);
    server->setFile("/final/krvclient.txt", scrambled(document()));
    server->setRedirect(LangFilePath, server->baseUrl() + "/final/lang.ini");
    server->setFile("/final/lang.ini", "[0]\n");
    TClientDM dm(options());
    EXPECT_EQ(messages, QStringList());
    EXPECT_EQ(dm.oFirmList.size(), 1u);
    EXPECT_EQ(server->hits("/final/krvclient.txt"), 1);
    // Stored under the name the program asked for, not the name it was redirected to.
    EXPECT_TRUE(QFile::exists(folder.filePath("krvclient.lang.ini")));
}

TEST_F(ClientDM, AServerTheClientCannotVerifyIsNotTrusted) {
    // The subjects are those of the certificates the two servers present. The message quotes them,
    // so the user can see which certificate was turned down.
    const struct {
        HttpsServer::Certificate certificate;
        const char* subject;
    } cases[] = {{HttpsServer::Certificate::Untrusted, "CN=IP:127.0.0.1,DNS:localhost"},
                 {HttpsServer::Certificate::WrongName, "CN=DNS:elsewhere.invalid"}};
    for (const auto& [certificate, subject] : cases) {
        HttpsServer impostor(certificate);
        ASSERT_TRUE(impostor.listening());
        // Were this answer used, wBuild could become 666; the cached copy says 120.
        impostor.setFile(ConfigPath, scrambled("<r build=\"666\"/>"));
        messages.clear();
        ASSERT_TRUE(writeFile(cached(), scrambled(document())));
        TClientDM dm(options(impostor.baseUrl()));
        const QString untrusted =
            failedBecause(QString::fromUtf8("Sunucunun sertifikasına güvenilmiyor: ") + subject);
        // The same warning comes twice, for the configuration and for the language file, as both
        // are asked from the same server.
        EXPECT_EQ(messages, QStringList({untrusted, untrusted}));
        EXPECT_EQ(dm.wBuild, 120);
        // The connection ends in the TLS handshake, before any request is sent.
        EXPECT_EQ(impostor.hits(ConfigPath), 0);
    }
}

TEST_F(ClientDM, ARedirectFromHttpsToPlainHttpIsRefused) {
    HttpsServer plain(HttpsServer::Certificate::PlainHttp);
    ASSERT_TRUE(plain.listening());
    plain.setFile(ConfigPath, scrambled("<r build=\"666\"/>"));
    // Only the configuration is redirected. The language file still comes from the HTTPS server,
    // so a single message is expected.
    server->setRedirect(ConfigPath, plain.baseUrl() + ConfigPath);
    ASSERT_TRUE(writeFile(cached(), scrambled(document())));
    TClientDM dm(options());
    EXPECT_EQ(messages, QStringList({failedBecause(
                            QString::fromUtf8("Sunucu güvenli olmayan bir adrese ya da çok kez "
                                              "yönlendirdi: ") +
                            plain.baseUrl() + ConfigPath)}));
    EXPECT_EQ(dm.wBuild, 120);
    // The redirect is refused by its address; the plain server is never asked.
    EXPECT_EQ(plain.hits(ConfigPath), 0);
}

// A package is fetched without a read time-out; a server that takes the connection and never
// answers the TLS handshake must still not hold the client for ever.
TEST_F(ClientDM, AConnectionThatNeverGetsReadyEndsAfterTheConnectTimeOut) {
    publish(scrambled(document()));
    TClientDMOptions o = options();
    o.connectTimeoutMs = 300;
    TClientDM dm(o);
    // The system completes the TCP connection for a listening socket even though the test never
    // accepts it, so the client believes it is connected and waits for an answer to its TLS
    // greeting.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QElapsedTimer clock;
    clock.start();
    // The last argument, 0, means no read time-out, so only the connect time-out of 300 ms can end
    // this.
    EXPECT_EQ(
        dm.downloadPackage(
            "x", QStringLiteral("https://127.0.0.1:%1/pkg/p.zip").arg(silent.serverPort()), 0),
        "");
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(messages, QStringList({timedOut(silent.serverPort())}));
}

TEST_F(ClientDM, AStalledTransferEndsAfterTheReadTimeOut) {
    publish(scrambled(document()));
    TClientDM dm(options());
    krvtest::Response stall;
    stall.body = QByteArray(1000, 'x');
    stall.stall = true;
    server->setResponse("/slow.bin", stall);
    QElapsedTimer clock;
    clock.start();
    // The 1000 bytes are well under the limit of 4096, so the read time-out of 300 ms is the only
    // thing that can end the transfer.
    EXPECT_EQ(dm.downloadFile("x", server->baseUrl() + "/slow.bin", 300, 4096), "");
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(messages, QStringList({timedOut(server->port())}));
    // The part that had arrived before the stall is not kept.
    EXPECT_FALSE(QFile::exists(folder.filePath("slow.bin")));
}

// Each failure names its cause on the warning's second line, with what can be checked: the
// certificate's subject, the server's address, the status, the limit.
TEST_F(ClientDM, AFailedDownloadSaysWhy) {
    publish(scrambled(document()));
    TClientDMOptions o = options();
    // Kept short for the silent server below; the other cases either connect quickly or fail for a
    // different reason.
    o.connectTimeoutMs = 300;
    TClientDM dm(o);
    HttpsServer untrusted(HttpsServer::Certificate::Untrusted);
    HttpsServer plain(HttpsServer::Certificate::PlainHttp);
    QTcpServer silent; // takes connections and never says a word
    ASSERT_TRUE(untrusted.listening() && plain.listening() &&
                silent.listen(QHostAddress::LocalHost, 0));
    untrusted.setFile("/f.bin", "x");
    plain.setFile("/f.bin", "x");
    const quint16 closed = closedPort();
    krvtest::Response stall;
    stall.body = QByteArray(1000, 's');
    stall.stall = true;
    server->setResponse("/f-stall.bin", stall);
    server->setResponse("/f-500.bin", {500, "busy", {}, false, 0, 0});
    // One byte over the limit of 2048 that the loop passes, with the length announced, so the
    // client can refuse it before the body arrives.
    server->setFile("/f-declared.bin", QByteArray(2049, 'd'));
    krvtest::Response undeclared;
    // Sent in pieces of 1000 without an announced length: 2000 bytes are still within 2048, and
    // the third piece goes over. The client has to count for itself.
    undeclared.body = QByteArray(5000, 'u');
    undeclared.pieceSize = 1000;
    undeclared.undeclaredLength = true;
    server->setResponse("/f-undeclared.bin", undeclared);
    server->setRedirect("/f-moved.bin", plain.baseUrl() + "/f.bin");
    // The address redirects to itself, so the chase ends only by the client's own count.
    server->setRedirect("/f-loop.bin", "/f-loop.bin");
    const QString base = server->baseUrl();
    const QString serverAt = QStringLiteral("127.0.0.1:%1").arg(server->port());

    // Each case gives the fixed text of the cause and the detail that follows it, empty where the
    // text is complete. The limit of 2048 bytes is told as 2 KB. Nothing is ever served as
    // f-missing.bin, which gives the 404.
    const struct {
        const char* what;
        QString url;
        int readTimeout;
        const char* cause;
        QString detail;
    } cases[] = {
        {"untrusted certificate", untrusted.baseUrl() + "/f.bin", 0,
         "Sunucunun sertifikasına güvenilmiyor: ", "CN=IP:127.0.0.1,DNS:localhost"},
        {"refused port", QStringLiteral("https://127.0.0.1:%1/f.bin").arg(closed), 0,
         "Sunucu bağlantıyı kabul etmedi: ", QStringLiteral("127.0.0.1:%1").arg(closed)},
        {"unknown name", "https://config.example.invalid/f.bin", 0,
         "Sunucu adı bulunamadı: ", "config.example.invalid"},
        {"silent server", QStringLiteral("https://127.0.0.1:%1/f.bin").arg(silent.serverPort()), 0,
         "Sunucu zamanında yanıt vermedi: ",
         QStringLiteral("127.0.0.1:%1").arg(silent.serverPort())},
        {"stalled transfer", base + "/f-stall.bin", 300,
         "Sunucu zamanında yanıt vermedi: ", serverAt},
        {"HTTP 404", base + "/f-missing.bin", 0, "Sunucu isteği HTTP 404 durumuyla yanıtladı.", ""},
        {"HTTP 500", base + "/f-500.bin", 0, "Sunucu isteği HTTP 500 durumuyla yanıtladı.", ""},
        {"announced over the limit", base + "/f-declared.bin", 0,
         "Sunucunun yanıtı 2 KB sınırını aşıyor.", ""},
        {"grown over the limit", base + "/f-undeclared.bin", 0,
         "Sunucunun yanıtı 2 KB sınırını aşıyor.", ""},
        {"redirect to plain HTTP", base + "/f-moved.bin", 0,
         "Sunucu güvenli olmayan bir adrese ya da çok kez yönlendirdi: ",
         plain.baseUrl() + "/f.bin"},
        {"redirected in a circle", base + "/f-loop.bin", 0,
         "Sunucu güvenli olmayan bir adrese ya da çok kez yönlendirdi: ", base + "/f-loop.bin"},
        {"not a web address", "file:///etc/f.bin", 0,
         "İndirme adresi kullanılamıyor: ", "file:///etc/f.bin"},
    };
    // Qt's own complaints would reach the user's standard error: there are none.
    static QStringList qtWarnings;
    qtWarnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type != QtDebugMsg && type != QtInfoMsg)
                qtWarnings << text;
        });
    for (const auto& c : cases) {
        messages.clear();
        EXPECT_EQ(dm.downloadFile("x", c.url, c.readTimeout, 2048), "") << c.what;
        EXPECT_EQ(messages, QStringList({failedBecause(QString::fromUtf8(c.cause) + c.detail)}))
            << c.what;
        // The files served here all begin with f, so anything a failed download left under its own
        // name would be listed.
        EXPECT_EQ(QDir(folder.path()).entryList({"f*"}, QDir::Files), QStringList()) << c.what;
    }
    // The earlier handler comes back before the checks below, so that later Qt messages take their
    // usual way again.
    qInstallMessageHandler(previous);
    EXPECT_EQ(qtWarnings, QStringList());
    // An answer refused for its announced size is not asked for a second time.
    EXPECT_EQ(server->hits("/f-declared.bin"), 1);
    // Ten redirects are followed and the eleventh answer ends it; under load Qt may send a
    // request once more on a fresh connection, so only an unbounded chase is a fault.
    EXPECT_GE(server->hits("/f-loop.bin"), 11);
    // Twice eleven, so that each request may be repeated once.
    EXPECT_LE(server->hits("/f-loop.bin"), 22) << "ten redirects followed, no more";

    // Up to the limit is taken, announced or not.
    messages.clear();
    // Exactly at the limit now: 2048 bytes are taken where 2049 were refused above.
    server->setFile("/f-declared.bin", QByteArray(2048, 'd'));
    undeclared.body.resize(2048);
    server->setResponse("/f-undeclared.bin", undeclared);
    for (const char* name : {"f-declared.bin", "f-undeclared.bin"})
        EXPECT_EQ(readFile(dm.downloadFile("x", base + "/" + name, 0, 2048)).size(), 2048) << name;
    EXPECT_EQ(messages, QStringList());
}

// The start-up takes a configuration up to 8 MB and a language file up to 2 MB; beyond, the
// earlier copy stands.
TEST_F(ClientDM, TheStartUpsDownloadsHaveTheirLimits) {
    ASSERT_TRUE(writeFile(cached(), scrambled(document())));
    QByteArray large = document();
    // The filling alone is as large as the limit, so with the rest of the document around it the
    // file is certainly over. The language file below goes over by the five bytes in front of its
    // filling.
    large.replace("<mainmessageen>News", "<mainmessageen>News" + QByteArray(ConfigMaxBytes, 'n'));
    publish(scrambled(large));
    server->setFile(LangFilePath, "[0]\n;" + QByteArray(LangFileMaxBytes, 'c'));
    TClientDM dm(options());
    EXPECT_EQ(
        messages,
        QStringList({failedBecause(QString::fromUtf8("Sunucunun yanıtı 8 MB sınırını aşıyor.")),
                     failedBecause(QString::fromUtf8("Sunucunun yanıtı 2 MB sınırını aşıyor."))}));
    EXPECT_EQ(readFile(cached()), scrambled(document()));
    EXPECT_FALSE(QFile::exists(folder.filePath("krvclient.lang.ini")));
    // The short text comes from the cached copy; the oversized document would have given "News"
    // with its long filling.
    EXPECT_EQ(dm.sMainMessageEN, "News");

    messages.clear();
    QByteArray fits = document();
    // This document comes out one byte below its limit: its own size plus ConfigMaxBytes minus
    // that size minus 1. The language file meets its limit exactly, 5 bytes in front and
    // LangFileMaxBytes - 5 after them.
    fits.replace("<mainmessageen>News",
                 "<mainmessageen>News" + QByteArray(ConfigMaxBytes - document().size() - 1, 'n'));
    publish(scrambled(fits));
    server->setFile(LangFilePath, "[0]\n;" + QByteArray(LangFileMaxBytes - 5, 'c'));
    TClientDM fitting(options());
    EXPECT_EQ(messages, QStringList());
    // The 4 is for the word "News" in front of the filling, so the long text arrives uncut.
    EXPECT_EQ(fitting.sMainMessageEN.size(), ConfigMaxBytes - document().size() - 1 + 4);
}

TEST_F(ClientDM, TheDownloadWindowShowsProgressAndTheLoopKeepsRunning) {
    publish(scrambled(document()));
    TClientDM dm(options());
    // Progress reaches the data module at most every 100 ms; the transfer takes about 600.
    const krvtest::Response big = paced(1 << 20, 'b', 40);
    server->setResponse("/pkg/big.bin", big);

    QStringList captions;
    QList<int> positions;
    QTimer sampler;
    // The timer fires only while downloadFile lets the event loop run. A download that blocked it
    // would yield no samples, and the count checked below would fail.
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (TfDownStatus* window = TfDownStatus::Find()) {
            captions << window->windowTitle() + "|" + window->lblStatus->text();
            positions << window->PB->value();
        }
    });
    sampler.start(2);
    const QString path =
        dm.downloadFile("Downloading the big file", server->baseUrl() + "/pkg/big.bin", 0, 1 << 20);
    sampler.stop();
    EXPECT_EQ(path, folder.filePath("big.bin"));
    EXPECT_EQ(readFile(path), big.body);
    ASSERT_GT(positions.size(), 3);
    // Many samples with the same caption shrink to one, so a title or text that changed on the way
    // would show as a second entry.
    captions.removeDuplicates();
    EXPECT_EQ(captions,
              QStringList({QString::fromUtf8("Lütfen bekleyiniz...|Downloading the big file")}));
    // The bar may stand still between two samples but never goes back, and by the end it has
    // moved.
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_GT(positions.back(), positions.front());
    // The window is gone once the download has returned.
    EXPECT_EQ(TfDownStatus::Find(), nullptr);
    EXPECT_EQ(messages, QStringList());
}

// A package has no deadline of its own, it may be large and the line slow: its window offers a
// cancel, which ends the download at once; nothing of it is kept and nothing is told. The
// start-up's downloads have their deadline instead and no cancel.
TEST_F(ClientDM, APackagesDownloadEndsWhenItsWindowIsCancelled) {
    publish(scrambled(document()));
    TClientDM dm(options());
    // About 13 s for the whole package, which leaves plenty of time to cancel in the middle.
    server->setResponse("/pkg/p.zip", paced(8 << 20, 'p', 100));
    bool offered = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        TfDownStatus* window = TfDownStatus::Find();
        // The click waits until the bar has reached 2, so that it meets a transfer under way.
        // `offered` keeps later ticks from clicking again.
        if (!window || window->PB->value() < 2 || offered)
            return;
        // Whether the button is visible is read before the click, since the click ends the
        // download and with it the window.
        offered = krvtest::FormChild<QPushButton>(window, "btnCancel")->isVisible();
        krvtest::FormChild<QPushButton>(window, "btnCancel")->click();
    });
    user.start(10);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(dm.downloadPackage("x", server->baseUrl() + "/pkg/p.zip", 0), "");
    EXPECT_LT(clock.elapsed(), 5000) << "the whole package takes some 13 s";
    EXPECT_TRUE(offered);
    EXPECT_EQ(messages, QStringList());
    // The signature is not asked for after a cancel.
    EXPECT_EQ(server->hits("/pkg/p.zip.sig"), 0);
    // The pattern has a star in front and hidden files are included, so a partial file under a
    // changed name would be found as well.
    EXPECT_EQ(QDir(folder.path()).entryList({"*p.zip*"}, QDir::Files | QDir::Hidden),
              QStringList());
    EXPECT_EQ(TfDownStatus::Find(), nullptr);

    // A document's window has no cancel.
    bool shown = false;
    // This removes every connection from the timer, the clicking one included, but does not stop
    // it: the function connected next is called at the same pace.
    QObject::disconnect(&user, nullptr, nullptr, nullptr);
    QObject::connect(&user, &QTimer::timeout, [&] {
        // Once a window without a visible button has been seen, this stays true; later ticks
        // cannot undo it.
        if (TfDownStatus* window = TfDownStatus::Find())
            shown = shown || !krvtest::FormChild<QPushButton>(window, "btnCancel")->isVisible();
    });
    // Four pieces with 100 ms between them keep the window open long enough for a timer that fires
    // every 10 ms.
    server->setResponse("/doc.bin", paced(256 * 1024, 'd', 100));
    EXPECT_EQ(readFile(dm.downloadFile("x", server->baseUrl() + "/doc.bin", 0, 1 << 20)).size(),
              256 * 1024);
    EXPECT_TRUE(shown);
}

TEST_F(ClientDM, PackagesAreStoredOnlyWithTheMakersSignature) {
    publish(scrambled(document()));
    // These bytes are no readable archive. Storing a package depends on its signature alone;
    // whether it can be opened is a matter for the update step.
    const QByteArray package = "PK\x05\x06 package bytes";
    const QByteArray otherSignature = *signDigestForm(krv::GenerateEd25519()->privatePem, package);
    // In the case without a signature the package itself can still be downloaded. The user is told
    // that the signature could not be verified, not that a file was missing.
    const struct {
        const char* what;
        std::optional<QByteArray> signature;
        bool emptyKey;
        bool stored;
    } cases[] = {
        {"signed by the maker", signDigestForm(maker->privatePem, package), false, true},
        {"signed whole by the maker, as before the digest form",
         krv::SignEd25519(maker->privatePem, package), false, true},
        {"signed by someone else", otherSignature, false, false},
        {"signed whole by someone else",
         krv::SignEd25519(krv::GenerateEd25519()->privatePem, package), false, false},
        {"no signature", std::nullopt, false, false},
        {"a client built without a key", signDigestForm(maker->privatePem, package), true, false},
    };
    for (const auto& c : cases) {
        // Each case makes a data module of its own, because the public key is part of the options
        // given to it.
        TClientDMOptions o = options();
        if (c.emptyKey)
            o.publicKey.clear();
        TClientDM dm(o);
        messages.clear();
        // What the case before stored has to go, or the check that nothing was stored would find
        // the old file.
        QFile::remove(folder.filePath("p.zip"));
        server->setFile("/pkg/p.zip", package);
        if (c.signature)
            server->setFile("/pkg/p.zip.sig", *c.signature);
        else
            server->remove("/pkg/p.zip.sig");
        const QString path = dm.downloadPackage("x", server->baseUrl() + "/pkg/p.zip", 0);
        if (c.stored) {
            EXPECT_EQ(path, folder.filePath("p.zip")) << c.what;
            EXPECT_EQ(readFile(path), package) << c.what;
            EXPECT_EQ(messages, QStringList()) << c.what;
        } else {
            EXPECT_EQ(path, "") << c.what;
            EXPECT_FALSE(QFile::exists(folder.filePath("p.zip"))) << c.what;
            EXPECT_EQ(messages, QStringList({kBadSignature})) << c.what;
        }
    }
}

// The update compares the announced build with the client's own, which is 0 without a program file
// in the folder. This fixture supplies one and lets a test choose the build the server announces.
class ClientUpdate : public ClientDM {
protected:
    // The program in the folder carries the build's version, so Build is known.
    void SetUp() override {
        ClientDM::SetUp();
        ASSERT_TRUE(QFile::copy(KRV_STAGE_DIR "/krvdiag", folder.filePath("krvclient")));
    }
    std::unique_ptr<TClientDM> startWithBuild(int announced, const QString& updateUrl = {}) {
        QByteArray doc =
            QByteArray(document())
                .replace("build=\"120\"", "build=\"" + QByteArray::number(announced) + "\"");
        // %BASE% has been replaced by now, so the search is for the full address as document()
        // wrote it.
        if (!updateUrl.isEmpty())
            doc.replace((server->baseUrl() + "/pkg/update.zip").toUtf8(), updateUrl.toUtf8());
        publish(scrambled(doc));
        auto dm = std::make_unique<TClientDM>(options());
        // Messages of the start-up are dropped, so a test sees only what the update step says.
        messages.clear();
        return dm;
    }
};

TEST_F(ClientUpdate, EqualBuildsDownloadNothing) {
    std::unique_ptr<TClientDM> dm = startWithBuild(1);
    // The other tests announce 2 as the newer build, which rests on this number being 1.
    ASSERT_EQ(dm->Build, 1) << "the build number of the test build";
    EXPECT_FALSE(RunClientUpdate(*dm));
    EXPECT_EQ(server->hits("/pkg/update.zip"), 0);
    EXPECT_EQ(messages, QStringList());
}

TEST_F(ClientUpdate, ANewerBuildStartsTheFirstEntryOfThePackage) {
    const QString marker = folder.filePath("setup-ran");
    QByteArray zip;
    {
        const QString path = folder.filePath("made.zip");
        // The script writes $0, the path it was started by, into the marker. That shows both that
        // it ran and from where.
        ASSERT_TRUE(MakeZip(
            path, {{"setup.sh", "#!/bin/sh\necho \"$0\" > '" + marker.toUtf8() + "'\n", 0100755},
                   {"readme.txt", "notes"}}));
        zip = readFile(path);
    }
    servePackage("/pkg/update.zip", zip);
    std::unique_ptr<TClientDM> dm = startWithBuild(2);
    // True means that the setup has been started and this client has to end; false in the other
    // tests means that the start-up goes on.
    EXPECT_TRUE(RunClientUpdate(*dm));
    EXPECT_EQ(messages, QStringList());
    EXPECT_TRUE(ApplicationTerminated());
    // The whole package is extracted, not just the entry that is started.
    EXPECT_EQ(readFile(folder.filePath("readme.txt")), "notes");
    QElapsedTimer clock;
    clock.start();
    // The shell makes the file before it writes the line: the line is waited for.
    while (!readFile(marker).endsWith('\n') && clock.elapsed() < 10000)
        QThread::msleep(20);
    // The setup is started by its full path in the client's folder, not by its bare name.
    EXPECT_EQ(readFile(marker).trimmed(), folder.filePath("setup.sh").toUtf8());
}

TEST_F(ClientUpdate, AnUnreachableOrUnsafePackageLetsStartUpGoOn) {
    {
        std::unique_ptr<TClientDM> dm = startWithBuild(
            2, QStringLiteral("https://127.0.0.1:%1/pkg/update.zip").arg(closedPort()));
        EXPECT_FALSE(RunClientUpdate(*dm));
        // A single message: with the package out of reach, there is no second complaint about its
        // signature.
        EXPECT_EQ(messages, QStringList({refused(dm->updateURL)}));
    }
    const QString path = folder.filePath("slip.zip");
    // The first entry is an ordinary setup script, the second climbs out of the folder. The whole
    // archive has to be refused, so the script may not be extracted either.
    ASSERT_TRUE(MakeZip(path, {{"setup.sh", "#!/bin/sh\n", 0100755}, {"../evil.sh", "x"}}));
    servePackage("/pkg/update.zip", readFile(path));
    std::unique_ptr<TClientDM> dm = startWithBuild(2);
    EXPECT_FALSE(RunClientUpdate(*dm));
    // Signed and yet refused: told as a package that cannot be used, the entry in the log.
    EXPECT_EQ(messages,
              QStringList({failedBecause(QString::fromUtf8("İndirilen paket açılamadı."))}));
    // The package itself stays: its download and signature were in order, and only the extraction
    // refused it.
    EXPECT_TRUE(QFile::exists(folder.filePath("update.zip")));
    EXPECT_FALSE(QFile::exists(folder.filePath("setup.sh")));
    EXPECT_FALSE(QFile::exists(QFileInfo(folder.path()).absolutePath() + "/evil.sh"));
}

// What the maker's tool writes, the client takes: a scrambled configuration, and a package
// signed with the key the client trusts.
TEST_F(ClientDM, WhatThePublisherWritesTheClientAccepts) {
    // Runs krvpublish and gives back its exit code and standard output. The EXPECT makes a tool
    // that hangs for more than 30 s a failure.
    const auto publisher = [](const QStringList& arguments) {
        QProcess tool;
        tool.start(KRV_STAGE_DIR "/krvpublish", arguments);
        EXPECT_TRUE(tool.waitForFinished(30000));
        return std::pair(tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput()));
    };
    const QString xml = folder.filePath("krvclient.xml");
    const QString published = folder.filePath("published.txt");
    ASSERT_TRUE(writeFile(xml, QByteArray(document()).replace("id=\"7\"", "id=\"x7\"")));
    // The publisher refuses a document that the client could not read, and writes no output file.
    EXPECT_EQ(publisher({"config", xml, published}).first, 1);
    EXPECT_FALSE(QFile::exists(published));

    ASSERT_TRUE(writeFile(xml, document()));
    // The output lists only the firm that a client would accept, and without its password.
    EXPECT_EQ(publisher({"config", xml, published}),
              std::pair(0, QStringLiteral("build: 120\nfirm: 7 Firma A a.example:3389\n")));
    const QString key = folder.filePath("maker.pem");
    const QString pub = folder.filePath("maker.pub");
    EXPECT_EQ(publisher({"keygen", key, pub}).first, 0);
    EXPECT_NE(publisher({"keygen", key, pub}).first, 0) << "a signing key is never overwritten";
    const QString package = folder.filePath("update.zip");
    publish(readFile(published));
    TClientDMOptions o = options();
    // The key file ends in white space, so it is trimmed before it serves as the hex key.
    o.publicKey = QString::fromLatin1(readFile(pub).trimmed());
    TClientDM dm(o);
    EXPECT_EQ(dm.oFirmList.size(), 1u);
    // The digest form, and the whole-file form that clients of earlier builds check.
    const std::pair<QStringList, qsizetype> forms[] = {{{}, 79}, {{"--whole-file"}, 64}};
    for (const auto& [form, size] : forms) {
        SCOPED_TRACE(form.join(' ').toStdString());
        ASSERT_TRUE(MakeZip(package, {{"setup.sh", "#!/bin/sh\n", 0100755}}));
        EXPECT_EQ(publisher(QStringList{"sign"} + form + QStringList{key, package}).first, 0);
        EXPECT_EQ(readFile(package + ".sig").size(), size);
        server->setFile("/pkg/update.zip", readFile(package));
        server->setFile("/pkg/update.zip.sig", readFile(package + ".sig"));
        // The client stores its download under this same path. With the tool's own file gone, the
        // package found there afterwards can only come from the server.
        QFile::remove(package);
        EXPECT_EQ(dm.downloadPackage("x", dm.updateURL, 0), package);
        EXPECT_EQ(messages, QStringList());
    }
    // A file that reads as a signed statement is not signed whole.
    ASSERT_TRUE(writeFile(package, "krv-package-v2\nsha512 0 00\n"));
    // A whole-file signature over text of this form would also fit as the signature of a
    // statement, so the tool refuses to make one. In the digest form the file is described by a
    // statement of its own, and signing it remains possible.
    EXPECT_EQ(publisher({"sign", "--whole-file", key, package}).first, 1);
    EXPECT_EQ(publisher({"sign", key, package}).first, 0);
}

// krvdiag config prints where the start-up's files came from and what it got, one line each,
// and never a password; a cached copy that stood in for a failed download ends with its own
// status.
TEST_F(ClientDM, TheDiagnosticPrintsWhatTheStartUpGotAndWhereFrom) {
    struct Run {
        int code = -1;
        QString out;
        QString errors;
    };
    // Runs the diagnostic on the fixture's folder. Its two output streams are kept apart, because
    // the tests compare standard output exactly and use the other for explanations.
    const auto run = [&](const QString& baseUrl, const QString& caFile) {
        QProcess diag;
        diag.start(KRV_STAGE_DIR "/krvdiag", {"config", "--folder", folder.path(), "--base-url",
                                              baseUrl, "--ca-file", caFile});
        EXPECT_TRUE(diag.waitForFinished(30000));
        return Run{diag.exitCode(), QString::fromUtf8(diag.readAllStandardOutput()),
                   QString::fromUtf8(diag.readAllStandardError())};
    };
    const QString ca = krvtest::TestCertificates::Get().caFile;
    const QString configUrl = server->baseUrl() + ConfigPath;
    const QString langUrl = server->baseUrl() + LangFilePath;
    const QString langFile = folder.filePath("krvclient.lang.ini");
    const QString got = QString::fromUtf8("build: 120\n"
                                          "firm: 3 Z 10.0.0.1:3390\n"
                                          "firm: 7 Firma A a.example:3389\n"
                                          "news 0: Duyuru\n"
                                          "news 1: News\n"
                                          "news 5: Νέα\n");
    // Adds a second usable firm with another port, and a Greek text whose bytes are UTF-8 for Νέα;
    // it is printed as news 5.
    const QByteArray published = scrambled(
        QByteArray(document())
            .replace("<hosts>", "<mainmessagegr>\xce\x9d\xce\xad\xce\xb1</mainmessagegr><hosts>"
                                "<h active=\"1\" id=\"3\" name=\"Z\" host=\"10.0.0.1\" "
                                "port=\"3390\" pass=\"p2\"/>"));
    // A copy kept from two hours ago, as a workstation that started then has it.
    const auto ageCopy = [](const QString& path) {
        QFile file(path);
        // 7230 s are two hours and 30 s. The half minute to spare keeps the printed age at "2 h 0
        // min" although the diagnostic looks at the file a little later.
        const QDateTime stamp = QDateTime::currentDateTime().addSecs(-7230);
        // Qt changes a file's time only while the file is open, and ReadWrite opens it without
        // emptying it.
        EXPECT_TRUE(file.open(QIODevice::ReadWrite) &&
                    file.setFileTime(stamp, QFileDevice::FileModificationTime));
        return QStringLiteral("cached copy %1 of %2 (2 h 0 min old)")
            .arg(path, stamp.toString("yyyy-MM-dd HH:mm:ss"));
    };
    const QString downloaded = "downloaded from ";
    const QString failed = "the download from %1 failed; ";
    // A box's second line is printed after "\n" on the message's line.
    const QString notFound = QString::fromUtf8("\\nSunucu isteği HTTP 404 durumuyla yanıtladı.");

    publish(published);
    Run r = run(server->baseUrl(), ca);
    EXPECT_EQ(r.code, 0) << r.errors.toStdString();
    EXPECT_EQ(r.out, "configuration: " + downloaded + configUrl + "\nlanguage file: " + downloaded +
                         langUrl + "\n" + got);
    EXPECT_FALSE(r.out.contains("s3cret"));

    // The configuration is not served: the cached copy stands in.
    server->remove(ConfigPath);
    // The run before has stored this copy, so its time has to be set back now, after that run and
    // before the next.
    QString copy = ageCopy(cached());
    r = run(server->baseUrl(), ca);
    // Status 3 says that the start-up can go on, but not with everything freshly downloaded.
    EXPECT_EQ(r.code, 3) << r.errors.toStdString();
    EXPECT_EQ(r.out, "message: " + kDownloadFail + notFound +
                         "\nconfiguration: " + failed.arg(configUrl) + copy +
                         "\nlanguage file: " + downloaded + langUrl + "\n" + got);

    // A configuration that cannot be read is a failed download too: the cached copy stands.
    server->setFile(ConfigPath, "");
    // Set again so that the age is counted from now and the time spent by the run before does not
    // matter.
    copy = ageCopy(cached());
    r = run(server->baseUrl(), ca);
    EXPECT_EQ(r.code, 3) << r.errors.toStdString();
    EXPECT_EQ(r.out,
              "message: " + kDownloadFail +
                  QString::fromUtf8("\\nSunucunun gönderdiği krvclient.txt dosyası okunamıyor.") +
                  "\nconfiguration: " + failed.arg(configUrl) + copy +
                  "\nlanguage file: " + downloaded + langUrl + "\n" + got);

    // The language file is not served: its cached copy, then none at all.
    publish(published);
    server->remove(LangFilePath);
    // The language file's copy dates from the runs above, all of which could download it.
    copy = ageCopy(langFile);
    r = run(server->baseUrl(), ca);
    EXPECT_EQ(r.code, 3) << r.errors.toStdString();
    EXPECT_EQ(r.out, "message: " + kDownloadFail + notFound + "\nconfiguration: " + downloaded +
                         configUrl + "\nlanguage file: " + failed.arg(langUrl) + copy + "\n" + got);
    // With the copy gone as well, the built-in texts stand in. The status is still 3, since a
    // missing language file does not end the start-up.
    ASSERT_TRUE(QFile::remove(langFile));
    r = run(server->baseUrl(), ca);
    EXPECT_EQ(r.code, 3) << r.errors.toStdString();
    EXPECT_EQ(r.out, "message: " + kDownloadFail + notFound + "\nconfiguration: " + downloaded +
                         configUrl + "\nlanguage file: " + failed.arg(langUrl) +
                         "none, the built-in texts stand in\n" + got);

    // Nothing downloaded and nothing cached: the client would end.
    QFile::remove(cached());
    const QString unreachable = QStringLiteral("https://127.0.0.1:%1").arg(closedPort());
    r = run(unreachable, ca);
    EXPECT_EQ(r.code, 1);
    const QString refusedLine =
        "message: " + refused(unreachable).replace(u'\r', QLatin1String("\\n")) + "\n";
    // Only messages are printed: without a configuration there is no source, build or firm to
    // report.
    EXPECT_EQ(r.out, refusedLine + refusedLine + "message: " + kInvalidSettings + "\n");

    // A CA file that is not there, or holds no certificate, is refused before anything runs.
    const QString notCertificates = folder.filePath("notes.pem");
    ASSERT_TRUE(writeFile(notCertificates, "no certificate here\n"));
    publish(published);
    for (const QString& bad : {folder.filePath("missing.pem"), notCertificates}) {
        // Counted before the run, so that the comparison afterwards shows whether this run reached
        // the server.
        const int hits = server->hits(ConfigPath);
        r = run(server->baseUrl(), bad);
        EXPECT_EQ(r.code, 2) << bad.toStdString();
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.errors.startsWith("krvdiag config: --ca-file \"" + bad + "\""))
            << r.errors.toStdString();
        EXPECT_EQ(server->hits(ConfigPath), hits) << "nothing was downloaded";
    }
}

// A packaged installation: the program's folder is not the user's to write, so the written
// files go to the user's own folder, which starts with a copy of what the installation brings.
class PackagedClient : public ClientUpdate {
protected:
    void SetUp() override {
        ClientUpdate::SetUp();
        ASSERT_TRUE(home.isValid());
        // The base class put the user's folder inside the program folder, which these tests make
        // read-only. It moves to a temporary folder of its own; the base TearDown still restores
        // the value from before the test.
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    }
    QString own(const QString& name) const { return home.filePath("krvclient/" + name); }
    static unsigned mode(const QString& path) {
        struct stat status;
        // A path that does not exist gives mode 0, so a comparison with 0700 or 0600 fails for a
        // missing file too.
        return stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
    }

    QTemporaryDir home;
};

TEST_F(PackagedClient, WritesOnlyToTheUsersFolderWhichStartsWithTheInstallationsSettings) {
    publish(scrambled(document()));
    server->setFile(LangFilePath, "[1]\nClient_Warning_DownloadFail=Download failed.\n");
    ASSERT_TRUE(writeFile(folder.filePath("krvclient.ini"), "[general]\nlanguage=1\n"));
    // Taken before the start, as the list to compare with afterwards. The program folder may not
    // gain or lose a file.
    const QStringList shipped = QDir(folder.path()).entryList(QDir::Files);
    krvtest::ReadOnlyFolder readOnly(folder.path());
    if (!readOnly.ok())
        GTEST_SKIP() << "the folder cannot be made read-only for this user here";

    TClientDM dm(options());
    EXPECT_EQ(messages, QStringList());
    EXPECT_FALSE(dm.TerminationRequested());
    EXPECT_FALSE(dm.ProgramFolderWritable());
    // The folder below the user's data folder has the program's name, and only its owner may enter
    // it.
    EXPECT_EQ(dm.ClientFolder(), home.filePath("krvclient"));
    EXPECT_EQ(mode(dm.ClientFolder()), 0700u);
    // Settings, cached configuration, language file and certificate store are the user's; the
    // plug-in stays with the program.
    EXPECT_EQ(dm.iniSettings, own("krvclient.ini"));
    // The user's settings begin as a copy of the installation's, which is how language=1 comes to
    // apply below.
    EXPECT_EQ(readFile(own("krvclient.ini")), "[general]\nlanguage=1\n");
    EXPECT_EQ(dm.ConfigFileName(), own("krvclient.txt"));
    EXPECT_EQ(readFile(own("krvclient.txt")), scrambled(document()));
    EXPECT_EQ(mode(own("krvclient.txt")), 0600u);
    EXPECT_EQ(dm.LangFileName(), own("krvclient.lang.ini"));
    EXPECT_EQ(GetLangText("Client_Warning_DownloadFail"), "Download failed.");
    EXPECT_EQ(dm.CertificateStoreFile(), own("krvclient.knownhosts"));
    EXPECT_EQ(dm.pluginDll, folder.filePath("krvrdpplugin.so"));
    EXPECT_EQ(dm.oFirmList.size(), 1u);
    // The downloads have run by now and none of them reached the program folder.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), shipped);

    // A later start keeps the user's own settings rather than the installation's.
    ASSERT_TRUE(writeFile(own("krvclient.ini"), "[general]\nlanguage=0\n"));
    TClientDM again(options());
    EXPECT_EQ(readFile(again.iniSettings), "[general]\nlanguage=0\n");
}

TEST_F(PackagedClient, ANewerBuildIsDownloadedAndVerifiedAndTheUserToldHowToInstallIt) {
    const QString marker = home.filePath("setup-ran");
    QByteArray zip;
    {
        // The package is made in a separate folder, so that nothing of it lies in the program
        // folder beforehand.
        QTemporaryDir scratch;
        const QString path = scratch.filePath("made.zip");
        // Under the name of a Debian package this is a shell script that makes the marker when
        // run. A client that started it, as it does in a writable folder, would be found out.
        ASSERT_TRUE(MakeZip(path, {{"krvclient_1.0.0.2_amd64.deb",
                                    "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n", 0100755}}));
        zip = readFile(path);
    }
    servePackage("/pkg/update.zip", zip);
    krvtest::ReadOnlyFolder readOnly(folder.path());
    if (!readOnly.ok())
        GTEST_SKIP() << "the folder cannot be made read-only for this user here";
    // The data module is made after the folder has become read-only, so it takes the user's folder
    // from the start.
    std::unique_ptr<TClientDM> dm = startWithBuild(2);

    // False although the download succeeded: the client cannot install the package itself, so it
    // goes on running and leaves that to the user.
    EXPECT_FALSE(RunClientUpdate(*dm));
    const QString update = own("krvclient_1.0.0.2_amd64.deb");
    EXPECT_EQ(messages,
              QStringList{GetLangText("Client_Warning_UpdatePackaged").replace("%s", update)});
    // The message gives the full path, so the command in it works from any folder.
    EXPECT_TRUE(messages.value(0).contains("sudo apt install " + update));
    EXPECT_TRUE(QFile::exists(update));
    // A script that had been started would need a moment to make the marker; without the wait the
    // check could pass too early.
    QThread::msleep(200);
    EXPECT_FALSE(QFile::exists(marker)) << "nothing of the update is started";

    // A package without the maker's signature is not offered at all.
    messages.clear();
    // 64 bytes is the right size for a whole-file signature, so it is the verification that has to
    // refuse it and not just a check of the length.
    server->setFile("/pkg/update.zip.sig", QByteArray(64, 'x'));
    // Removed so that the file can only be there again if the refused package was extracted.
    QFile::remove(update);
    EXPECT_FALSE(RunClientUpdate(*dm));
    EXPECT_EQ(messages, QStringList({kBadSignature}));
    EXPECT_FALSE(QFile::exists(update));
}

} // namespace
