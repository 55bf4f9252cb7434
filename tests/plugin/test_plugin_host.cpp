// The built plug-in in real hosts: the replay host (a Qt program), a host without Qt and a
// real session of krvdiag connect against krvtestserver, with messages built by krvsend,
// settings beside the plug-in, a private CUPS scheduler and a stand-in fiscal program.
#include "platform/printing/printjobs.h"
#include "tests/fixtures/cups/cupsfixture.h"
#include "tests/rdp/rdptestsupport.h"
#include "tests/support/runprogram.h"
#include "tests/support/testfiles.h"
#include "tools/krvsend/krvmessage.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const QString kStage = QStringLiteral(KRV_STAGE_DIR);

struct HostRun {
    int exitCode = -1;
    QStringList messages;
    QString errors;
};

class PluginHost : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cups_ = new CupsFixture;
        ASSERT_TRUE(cups_->Start({QStringLiteral("Bilet"), QStringLiteral("Fatura")}))
            << cups_->Error().toStdString();
    }
    static void TearDownTestSuite() {
        delete cups_;
        cups_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        plugin_ = dir_.filePath(QStringLiteral("krvrdpplugin.so"));
        ASSERT_TRUE(QFile::copy(kStage + QStringLiteral("/krvrdpplugin.so"), plugin_));
        writeSettings("[general]\nticketprinter=bilet\ninvoiceprinter=Fatura\n"
                      "billprinter=Yok\nokcserialport=COM3\n");
        // The stand-in fiscal program writes its arguments, one a line.
        QDir(dir_.path()).mkdir(QStringLiteral("bin"));
        fiscalLog_ = dir_.filePath(QStringLiteral("fiscal.log"));
        QFile program(dir_.filePath(QStringLiteral("bin/DaisyFX1200C.exe")));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                      fiscalLog_.toLocal8Bit() + ".tmp\"\nmv \"" + fiscalLog_.toLocal8Bit() +
                      ".tmp\" \"" + fiscalLog_.toLocal8Bit() + "\"\n");
        program.close();
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void writeSettings(const QByteArray& text) {
        QFile ini(dir_.filePath(QStringLiteral("krvclient.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text);
    }

    QString message(const QByteArray& content, const QString& name = {}) {
        const QString path = dir_.filePath(QStringLiteral("m%1.bin").arg(++count_));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(krvmessage::Envelope(content, name));
        return path;
    }

    // A message file made by the krvsend program itself.
    QString sent(const QStringList& arguments) {
        const QString path = dir_.filePath(QStringLiteral("s%1.bin").arg(++count_));
        QProcess send;
        send.start(kStage + QStringLiteral("/krvsend"),
                   arguments + QStringList{QStringLiteral("--out"), path});
        EXPECT_TRUE(send.waitForFinished(10000));
        EXPECT_EQ(send.exitCode(), 0) << send.readAllStandardError().toStdString();
        return path;
    }

    HostRun run(const QString& program, const QStringList& arguments) {
        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"),
                   dir_.filePath(QStringLiteral("bin")) + u':' + env.value(QStringLiteral("PATH")));
        env.remove(QStringLiteral("DISPLAY"));
        host.setProcessEnvironment(env);
        const krvtest::ProgramRun run = krvtest::RunToEnd(host, program, arguments, 60000);
        HostRun result{run.exitCode, {}, run.errors};
        for (const QString& line : run.LinesStartingWith({"message: "}))
            result.messages << line.mid(9);
        return result;
    }

    HostRun replay(const QStringList& options, const QStringList& files) {
        return run(kStage + QStringLiteral("/krvdiag"),
                   QStringList{QStringLiteral("replay")} + options + QStringList{plugin_} + files);
    }

    // What a real session of krvdiag connect with the plug-in needs: the server's certificate
    // and the firm's password; the server's options that serve the certificate; the session
    // against the server on `port`.
    void serverCertificate() {
        ASSERT_TRUE(krvtest::MakeCertificate(dir_.path(), QStringLiteral("server")));
        ASSERT_TRUE(
            krvtest::WriteFile(dir_.filePath(QStringLiteral("password")), "firm-password\n"));
    }
    QStringList certificateArguments() const {
        return {"--cert", dir_.filePath("server.pem"), "--key", dir_.filePath("server.key")};
    }
    HostRun connect(std::uint16_t port) {
        return run(kStage + QStringLiteral("/krvdiag"),
                   {"connect", "--host", "127.0.0.1", "--port", QString::number(port), "--user",
                    "T001", "--password-file", dir_.filePath("password"), "--plugin", plugin_,
                    "--known-hosts", dir_.filePath("known")});
    }

    // The jobs `queue` got after its first `from`, in the order they came.
    static QList<QByteArray> jobsSince(const QString& queue, int from) {
        QList<QByteArray> contents;
        for (const QString& path : cups_->JobFiles(queue).mid(from)) {
            QFile job(path);
            contents << (job.open(QIODevice::ReadOnly) ? job.readAll() : QByteArray("<unread>"));
        }
        return contents;
    }

    QStringList fiscalArguments() {
        for (int i = 0; i < 500 && !QFile::exists(fiscalLog_); ++i)
            QThread::msleep(10);
        QFile log(fiscalLog_);
        if (!log.open(QIODevice::ReadOnly))
            return {QStringLiteral("<not started>")};
        const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
        log.close();
        QFile::remove(fiscalLog_);
        return lines;
    }

    static CupsFixture* cups_;
    QTemporaryDir dir_;
    QString plugin_;
    QString fiscalLog_;
    int count_ = 0;
};

CupsFixture* PluginHost::cups_ = nullptr;

const QString kTicket = QStringLiteral("BİLET\r\n   \r\n#\x1b@KOLTUK 12\r\n");
const QByteArray kTicketPrinted = "B\xc4\xb0LET\r\n\r\n\x1b@KOLTUK 12\f";

} // namespace

TEST_F(PluginHost, ExportsOnlyTheChannelEntry) {
    QProcess nm;
    nm.start(QStringLiteral("nm"),
             {QStringLiteral("-D"), QStringLiteral("--defined-only"), plugin_});
    ASSERT_TRUE(nm.waitForFinished(10000));
    QStringList symbols;
    for (const QByteArray& line : nm.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            symbols << QString::fromLatin1(line.split(' ').last());
    EXPECT_EQ(symbols, QStringList{QStringLiteral("VirtualChannelEntry")});
}

TEST_F(PluginHost, RawDocumentsReachTheQueueExactly) {
    const QString ticketFile = dir_.filePath(QStringLiteral("ticket.txt"));
    QFile payload(ticketFile);
    ASSERT_TRUE(payload.open(QIODevice::WriteOnly));
    payload.write(kTicket.toUtf8());
    payload.close();
    const QString ticket = sent({QStringLiteral("--kind"), QStringLiteral("1"),
                                 QStringLiteral("--raw"), QStringLiteral("1"),
                                 QStringLiteral("--name"), QStringLiteral("Bilet 7"), ticketFile});
    const HostRun r = replay({QStringLiteral("--chunk-size"), QStringLiteral("7")}, {ticket});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join(u'|').toStdString();
    EXPECT_EQ(cups_->WaitForJob(QStringLiteral("Bilet")).value_or("<none>"), kTicketPrinted);
}

TEST_F(PluginHost, FailuresAreShownAndTheNextMessageWorks) {
    const QString unknown = message(krvmessage::Content(12, 1, 0, 0, "x"));
    const QString missing = message(krvmessage::Content(3, 1, 0, 1, "x"));
    const QString invoice =
        message(krvmessage::Content(2, 2, 1, 1, "FATURA"), QStringLiteral("F1"));
    const QString noPort = message(krvmessage::Content(9, 1, 0, 0, QByteArray(20, '\0')));
    QFile broken(dir_.filePath(QStringLiteral("broken.bin")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray::fromHex("1f8b0800deadbeef0000ffff00000000"));
    broken.close();
    writeSettings("[general]\nticketprinter=bilet\ninvoiceprinter=fatura\nbillprinter=Yok\n");
    const HostRun r = replay({}, {unknown, missing, broken.fileName(), invoice, noPort});
    // Documents that did not come out fail the run.
    EXPECT_EQ(r.exitCode, 1) << r.errors.toStdString();
    ASSERT_EQ(r.messages.size(), 4) << r.messages.join(u'|').toStdString();
    EXPECT_EQ(r.messages[0],
              QStringLiteral(
                  "Sunucudan veri alınması esnasında bir hata oluştu.\\nBilinmeyen içerik: 12"));
    EXPECT_EQ(r.messages[1],
              QStringLiteral("\"Yok\" yazıcısına erişilemediğinden nokta vuruşlu yazdırma "
                             "işlemine devam edilemiyor. Lütfen kontrol ediniz."));
    EXPECT_TRUE(r.messages[2].startsWith(
        QStringLiteral("Sunucudan veri alınması esnasında bir hata oluştu.\\n")));
    EXPECT_EQ(r.messages[3],
              QStringLiteral("Yazarkasa bağlantı ayarları yapılmadığından işleme devam "
                             "edilemiyor. Lütfen kontrol ediniz."));
    // One copy whatever the count.
    EXPECT_EQ(cups_->WaitForJob(QStringLiteral("Fatura")).value_or("<none>"),
              QByteArray("FATURA\r\n\f"));
}

// A raw document goes to the queue as it is inflated; when its check value turns out wrong at the
// end, the job already under way is cancelled: nothing of it prints, and the next one does.
TEST_F(PluginHost, RawDocumentDamagedAtItsEndPrintsNothing) {
    QByteArray ticket;
    for (int line = 0; ticket.size() < 2000000; ++line)
        ticket += "BILET " + QByteArray::number(line * 7919 % 100003) + " KOLTUK 12\r\n";
    QByteArray damaged = krvmessage::Envelope(krvmessage::Content(1, 1, 0, 1, ticket));
    damaged[5] = static_cast<char>(damaged[5] ^ 0x10);
    const QString damagedFile = dir_.filePath(QStringLiteral("damaged.bin"));
    QFile file(damagedFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    file.close();
    const QString next = message(krvmessage::Content(1, 1, 0, 1, "SONRAKI\r\n"));
    const int before = cups_->JobCount(QStringLiteral("Bilet"));

    const HostRun r = replay({}, {damagedFile, next});
    EXPECT_EQ(r.exitCode, 1) << r.errors.toStdString();
    EXPECT_EQ(r.messages, QStringList{QStringLiteral("Sunucudan veri alınması esnasında bir hata "
                                                     "oluştu.\\nBelgenin verisi bozuk geldi; "
                                                     "belge açılamadı.")});
    EXPECT_EQ(cups_->WaitForJob(QStringLiteral("Bilet")).value_or("<none>"),
              QByteArray("SONRAKI\r\n\f"));
    EXPECT_EQ(cups_->JobCount(QStringLiteral("Bilet")), before + 1);
}

TEST_F(PluginHost, FiscalProgramGetsAnArgumentVector) {
    const QString sale =
        sent({QStringLiteral("--fiscal"), QStringLiteral("--selector"), QStringLiteral("0"),
              QStringLiteral("--q"), QStringLiteral("2"), QStringLiteral("--p"),
              QStringLiteral("125000"), QStringLiteral("--t"), QStringLiteral("1")});
    HostRun r = replay({}, {sale});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_EQ(fiscalArguments(), (QStringList{"-c", "COM3", "-q", "2", "-p", "12,50", "-t", "1"}));

    const QString cancel = sent({QStringLiteral("--fiscal"), QStringLiteral("--selector"),
                                 QStringLiteral("0"), QStringLiteral("--q"), QStringLiteral("0"),
                                 QStringLiteral("--p"), QStringLiteral("0"), QStringLiteral("--t"),
                                 QStringLiteral("0"), QStringLiteral("--cancel")});
    r = replay({QStringLiteral("--receipt"), QStringLiteral("12 34; rm -rf x"),
                QStringLiteral("--serial"), QStringLiteral("SN 9")},
               {cancel});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_TRUE(r.messages.isEmpty());
    EXPECT_EQ(fiscalArguments(),
              (QStringList{"-c", "COM3", "-r", "-n", "12 34; rm -rf x", "-m", "SN 9"}));

    // A receipt number that the program would read as an option is refused in the dialog, which
    // the replay then cancels; nothing is started.
    r = replay({QStringLiteral("--receipt"), QStringLiteral("-x"), QStringLiteral("--serial"),
                QStringLiteral("SN 9")},
               {cancel});
    EXPECT_EQ(r.exitCode, 1) << r.errors.toStdString();
    ASSERT_FALSE(r.messages.isEmpty());
    EXPECT_EQ(r.messages[0], QStringLiteral("Fiş numarası \"-x\" geçersiz: \"-\" ile başlayamaz, "
                                            "satır sonu ya da sekme içeremez. İşlem "
                                            "başlatılmadı."));
    QThread::msleep(200);
    EXPECT_FALSE(QFile::exists(fiscalLog_));
    // A blank one is refused as such, and the replay does not type it for ever.
    r = replay({QStringLiteral("--receipt"), QStringLiteral("   "), QStringLiteral("--serial"),
                QStringLiteral("SN 9")},
               {cancel});
    EXPECT_EQ(r.exitCode, 1) << r.errors.toStdString();
    ASSERT_FALSE(r.messages.isEmpty());
    EXPECT_EQ(r.messages[0], QStringLiteral("Lütfen Fiş Numarasını giriniz."));
    EXPECT_FALSE(QFile::exists(fiscalLog_));

    // Cancelled: refused once, then confirmed; nothing is started.
    r = replay({QStringLiteral("--confirm"), QStringLiteral("no")}, {cancel});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    const QString question =
        QStringLiteral("Yazarkasa fiş iptali yapmadan devam etmek istediğinizden emin misiniz?");
    EXPECT_EQ(r.messages, (QStringList{question, question}));
    QThread::msleep(200);
    EXPECT_FALSE(QFile::exists(fiscalLog_));

    // A command whose program cannot be found is reported, not lost.
    ASSERT_TRUE(QFile::remove(dir_.filePath(QStringLiteral("bin/DaisyFX1200C.exe"))));
    r = replay({}, {sale});
    EXPECT_EQ(r.exitCode, 1) << r.errors.toStdString();
    EXPECT_EQ(r.messages, QStringList{QStringLiteral("Sunucudan veri alınması esnasında bir hata "
                                                     "oluştu.\\n\"DaisyFX1200C.exe\" programı "
                                                     "başlatılamadı.")});
}

// A document of any name prints: the scheduler gets the name cut to what it takes, at a whole
// character, and a box names it shortened. A queue that refuses the job gives the box, and the
// scheduler's own words go to the log.
TEST_F(PluginHost, LongNamesPrintAndRefusalsAreLogged) {
    QString name = QStringLiteral("Bilet ");
    while (name.toUtf8().size() < 33000)
        name += QStringLiteral("ŞEHİRLERARASI ");
    const int before = cups_->JobCount(QStringLiteral("Bilet"));
    HostRun r = replay({}, {message(krvmessage::Content(1, 1, 0, 1, "UZUN\r\n"), name)});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_EQ(cups_->WaitForJob(QStringLiteral("Bilet")).value_or("<none>"),
              QByteArray("UZUN\r\n\f"));
    const std::optional<QList<krv::PrintJob>> jobs = krv::OwnPrintJobs();
    ASSERT_TRUE(jobs && !jobs->isEmpty());
    const QByteArray title = jobs->last().title.toUtf8();
    EXPECT_LE(title.size(), 255);
    EXPECT_GE(title.size(), 254);
    EXPECT_TRUE(name.toUtf8().startsWith(title));
    EXPECT_EQ(cups_->JobCount(QStringLiteral("Bilet")), before + 1);

    QProcess reject;
    reject.start(QStringLiteral("cupsreject"), {QStringLiteral("Bilet")});
    ASSERT_TRUE(reject.waitForFinished(10000));
    ASSERT_EQ(reject.exitCode(), 0) << reject.readAllStandardError().toStdString();
    r = replay({}, {message(krvmessage::Content(1, 1, 0, 1, "RED\r\n"), name)});
    QProcess accept;
    accept.start(QStringLiteral("cupsaccept"), {QStringLiteral("Bilet")});
    ASSERT_TRUE(accept.waitForFinished(10000));
    EXPECT_EQ(r.exitCode, 1);
    const QString shown = name.left(59) + QChar(0x2026);
    EXPECT_EQ(
        r.messages,
        QStringList{QStringLiteral("Sunucudan veri alınması esnasında bir hata oluştu.\\n\"") +
                    shown + QStringLiteral("\" dokümanı yazıdırılırken hata oluştu.")});
    EXPECT_TRUE(r.errors.contains(QStringLiteral("not accepting jobs"))) << r.errors.toStdString();
}

// Small messages that would inflate far beyond what their kind needs are refused as they inflate,
// with their cause: a fiscal command padded to megabytes starts nothing, a report nested
// without end is not read.
TEST_F(PluginHost, HostileDocumentsAreRefusedWithTheirCause) {
    krvmessage::FiscalRecord sale;
    sale.q = 2;
    sale.p = 125000;
    sale.t = 1;
    const QString padded = message(krvmessage::Content(
        9, 1, 0, 0, krvmessage::FiscalPayload(sale) + QByteArray(20 * 1000 * 1000, '\0')));
    const QString deep = message(krvmessage::Content(
        7, 1, 1, 0, "<preparedreport><previewpages><page0>" + QByteArray("<a>").repeated(3000000)));
    const HostRun r = replay({}, {padded, deep});
    EXPECT_EQ(r.exitCode, 1) << r.errors.toStdString();
    const QString receiving =
        QStringLiteral("Sunucudan veri alınması esnasında bir hata oluştu.\\n");
    ASSERT_EQ(r.messages.size(), 3) << r.messages.join(u'|').toStdString();
    EXPECT_TRUE(r.messages[0].startsWith(
        receiving + QStringLiteral("Belgenin açılmış içeriği alınabilecek en büyük boyutu (4")))
        << r.messages[0].toStdString();
    // No report printer is set: the report would have been previewed.
    EXPECT_EQ(r.messages[2], receiving + QStringLiteral("Gelen rapor belgesi okunamadı."));
    EXPECT_TRUE(r.errors.contains(QStringLiteral("nested deeper than 32 levels")))
        << r.errors.toStdString();
    QThread::msleep(200);
    EXPECT_FALSE(QFile::exists(fiscalLog_));
}

TEST_F(PluginHost, LanguageFromTheSettingsAndTheHostsLanguageFile) {
    // The host program's language file lies beside the host program; the language number
    // keeps its low 8 bits (257 is 1).
    const QString host = dir_.filePath(QStringLiteral("krvdiag"));
    ASSERT_TRUE(QFile::copy(kStage + QStringLiteral("/krvdiag"), host));
    QFile lang(dir_.filePath(QStringLiteral("krvdiag.lang.ini")));
    ASSERT_TRUE(lang.open(QIODevice::WriteOnly));
    lang.write("[1]\nRDPPlugin_Error_DataReceiving=Error receiving data.\n"
               "RDPPlugin_Error_UnknownContent=Unknown content: \n");
    lang.close();
    writeSettings("[general]\nlanguage=257\n");
    const QString unknown = message(krvmessage::Content(12, 1, 0, 0, "x"));
    HostRun r = run(host, {QStringLiteral("replay"), plugin_, unknown});
    EXPECT_EQ(r.exitCode, 1) << r.errors.toStdString();
    EXPECT_EQ(r.messages,
              QStringList{QStringLiteral("Error receiving data.\\nUnknown content: 12")});
    // No settings file: language 0, the built-in texts.
    ASSERT_TRUE(QFile::remove(dir_.filePath(QStringLiteral("krvclient.ini"))));
    r = run(host, {QStringLiteral("replay"), plugin_, unknown});
    EXPECT_EQ(r.messages, QStringList{QStringLiteral("Sunucudan veri alınması esnasında bir hata "
                                                     "oluştu.\\nBilinmeyen içerik: 12")});
}

TEST_F(PluginHost, HostWithoutQt) {
    // The host itself needs nothing of Qt: what the plug-in needs, it brings.
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"),
                  {QStringLiteral("--dynamic"), QStringLiteral(KRV_NOQT_HOST)});
    ASSERT_TRUE(readelf.waitForFinished(10000));
    QStringList needed;
    for (const QByteArray& line : readelf.readAllStandardOutput().split('\n'))
        if (line.contains("(NEEDED)"))
            needed << QString::fromLatin1(line.mid(line.indexOf('[') + 1).chopped(1));
    ASSERT_FALSE(needed.isEmpty());
    for (const QString& library : needed)
        EXPECT_FALSE(library.startsWith(QStringLiteral("libQt"))) << library.toStdString();

    const QString ticket = message(krvmessage::Content(1, 1, 0, 1, kTicket.toUtf8()));
    const QString unknownEvent = message(krvmessage::Content(0, 1, 0, 0, "dropped"));
    const HostRun r = run(QStringLiteral(KRV_NOQT_HOST), {plugin_, unknownEvent, ticket});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_EQ(cups_->WaitForJob(QStringLiteral("Bilet")).value_or("<none>"), kTicketPrinted);

    // A host like a GTK program, whose main thread holds GLib's main context: the plug-in's own
    // windows do not wait for it.
    const HostRun glib = run(QStringLiteral(KRV_NOQT_HOST), {"--glib", plugin_, ticket});
    EXPECT_EQ(glib.exitCode, 0) << glib.errors.toStdString();
    EXPECT_EQ(cups_->WaitForJob(QStringLiteral("Bilet")).value_or("<none>"), kTicketPrinted);
}

// The connection drops after the documents of the first session; FreeRDP reconnects by itself
// and keeps the channel open, and the server sends the same documents again. Those after the
// reconnect print exactly like those before, and the plug-in shows nothing.
TEST_F(PluginHost, DocumentsAfterAnAutomaticReconnectPrint) {
    serverCertificate();
    // A ticket of many chunks with a name, and a one-chunk invoice.
    QByteArray ticket;
    for (int line = 0; ticket.size() < 6000; ++line)
        ticket +=
            "BILET satir " + QByteArray::number(line) + " KOLTUK 12 ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n";
    const QString ticketFile = message(krvmessage::Content(1, 1, 0, 1, ticket), "Bilet 7");
    const QString invoiceFile = message(krvmessage::Content(2, 1, 0, 1, "FATURA 1\r\n"));
    const int ticketsBefore = cups_->JobCount(QStringLiteral("Bilet"));
    const int invoicesBefore = cups_->JobCount(QStringLiteral("Fatura"));

    krvtest::TestServer server;
    ASSERT_TRUE(server.Start(certificateArguments() + QStringList{"--end", "drop", "--after", "300",
                                                                  "--sessions", "2", ticketFile,
                                                                  invoiceFile}));
    const HostRun r = connect(server.Port());
    EXPECT_TRUE(server.WaitForExit(10000));
    const QString serverOutput = server.Output();
    ASSERT_EQ(serverOutput.count(QStringLiteral("\ndropping\n")), 2) << serverOutput.toStdString();
    EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join(u'|').toStdString();

    ASSERT_TRUE(krvtest::WaitUntil(
        [&] {
            return cups_->JobCount(QStringLiteral("Bilet")) >= ticketsBefore + 2 &&
                   cups_->JobCount(QStringLiteral("Fatura")) >= invoicesBefore + 2;
        },
        20000))
        << r.errors.toStdString();
    EXPECT_EQ(jobsSince(QStringLiteral("Bilet"), ticketsBefore),
              (QList<QByteArray>{ticket + '\f', ticket + '\f'}));
    EXPECT_EQ(jobsSince(QStringLiteral("Fatura"), invoicesBefore),
              (QList<QByteArray>{"FATURA 1\r\n\f", "FATURA 1\r\n\f"}));
}

// An xrdp server hands a program's write on in messages of 32,768 bytes: a large document comes
// in pieces, which print as one document, byte for byte, with nothing shown; the ticket after it
// prints too. Through the replay host (10 MB) and a real session (1 MB, each piece a message of
// the server's own).
TEST_F(PluginHost, DocumentsInXrdpPiecesPrintWhole) {
    const auto document = [](qsizetype size) {
        QByteArray text;
        for (unsigned line = 0, seed = 11; text.size() < size; ++line) {
            seed = seed * 1103515245u + 12345u;
            text += "BILET " + QByteArray::number(line) + " KOLTUK " +
                    QByteArray::number(seed >> 4, 36) + "\r\n";
        }
        return text;
    };
    const QByteArray large = document(10 * 1024 * 1024);
    const QString largeFile = message(krvmessage::Content(1, 1, 0, 1, large), "Rapor 10");
    const QString ticket = message(krvmessage::Content(1, 1, 0, 1, kTicket.toUtf8()));
    // The ticket queue's jobs after its first `from`, once `count` of them came.
    const auto jobsSince = [](int from, int count) {
        krvtest::WaitUntil([&] { return cups_->JobCount(QStringLiteral("Bilet")) >= from + count; },
                           20000);
        return PluginHost::jobsSince(QStringLiteral("Bilet"), from);
    };
    int before = cups_->JobCount(QStringLiteral("Bilet"));
    const HostRun replayed =
        replay({QStringLiteral("--pieces"), QStringLiteral("32768")}, {largeFile, ticket});
    EXPECT_EQ(replayed.exitCode, 0) << replayed.errors.toStdString();
    EXPECT_TRUE(replayed.messages.isEmpty()) << replayed.messages.join(u'|').toStdString();
    EXPECT_TRUE(jobsSince(before, 2) == (QList<QByteArray>{large + '\f', kTicketPrinted}));

    serverCertificate();
    const QByteArray megabyte = document(1024 * 1024);
    const QByteArray envelope = krvmessage::Envelope(krvmessage::Content(1, 1, 0, 1, megabyte));
    QStringList pieces;
    for (qsizetype from = 0; from < envelope.size(); from += 32768) {
        pieces << dir_.filePath(QStringLiteral("piece%1.bin").arg(pieces.size()));
        ASSERT_TRUE(krvtest::WriteFile(pieces.last(), envelope.mid(from, 32768)));
    }
    ASSERT_GT(pieces.size(), 5);
    before = cups_->JobCount(QStringLiteral("Bilet"));
    krvtest::TestServer server;
    ASSERT_TRUE(server.Start(certificateArguments() +
                             QStringList{"--end", "logoff", "--after", "500"} + pieces +
                             QStringList{ticket}));
    const HostRun session = connect(server.Port());
    EXPECT_TRUE(server.WaitForExit(10000));
    EXPECT_TRUE(session.messages.isEmpty()) << session.messages.join(u'|').toStdString();
    EXPECT_TRUE(jobsSince(before, 2) == (QList<QByteArray>{megabyte + '\f', kTicketPrinted}))
        << session.errors.toStdString();
}
