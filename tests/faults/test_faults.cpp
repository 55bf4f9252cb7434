// Faults on a document's road, met in real sessions: krvdiag connect drives our control and the
// plug-in against krvtestserver and prints what the user was shown; the jobs land in a private
// CUPS. In every case the user is told once which document did not come out, the next document
// prints byte for byte, and krvdiag's exit status does not report success for a lost document.
#include "platform/printing/rawspooler.h"
#include "tests/fixtures/cups/cupsfixture.h"
#include "tests/rdp/rdptestsupport.h"
#include "tools/krvsend/krvmessage.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <cups/cups.h>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

using krvtest::TestServer;
using krvtest::WaitUntil;

namespace {

const QString kStage = QStringLiteral(KRV_STAGE_DIR);
const QString kTicketQueue = QStringLiteral("Bilet");
const QString kInvoiceQueue = QStringLiteral("Fatura");
const QString kReportQueue = QStringLiteral("Rapor");
const QString kTicketName = QStringLiteral("Bilet 7");
const QString kInvoiceName = QStringLiteral("Fatura 1");

// What the user reads, in the built-in Turkish texts.
const QString kReceiving = QStringLiteral("Sunucudan veri alınması esnasında bir hata oluştu.");
QString notPrinted(const QString& document) {
    return QStringLiteral("\"%1\" dokümanı yazıdırılırken hata oluştu.").arg(document);
}
const QString kTicketCutOff = QStringLiteral(
    "Aktarımı yarıda kalan belge alınamadı: \"Bilet 7\". Lütfen belgeyi yeniden gönderiniz.");
const QString kLoggedOff =
    QStringLiteral("disconnected: 2 Kullanıcı tarafından uzak kapanma (hata değil)");

// A ticket of `size` bytes or a little more, in lines ending CR LF that print unchanged. With
// `varied` its lines differ (a pseudo-random text that deflate barely shrinks, so that its
// message takes many chunks); otherwise one line repeats, and a message of a few hundred
// kilobytes carries a document of many megabytes.
QByteArray ticketText(qsizetype size, bool varied) {
    QByteArray text;
    text.reserve(size + 100);
    std::uint32_t state = 20261230;
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    while (text.size() < size) {
        if (!varied) {
            text += "BILET Koltuk 17 Sefer 0930 ANKARA - ISTANBUL 0123456789 .,;:-+/()\r\n";
            continue;
        }
        for (int i = 0; i < 78; ++i) {
            state = state * 1664525u + 1013904223u;
            text += letters[(state >> 24) % (sizeof letters - 1)];
        }
        text += "\r\n";
    }
    return text;
}

constexpr qsizetype kLongJobSize = 128 * 1024 * 1024;
constexpr qsizetype kLongPdfSize = 32 * 1024 * 1024;

// A one-page PDF document of `size` bytes or a little more, most of them blanks in the page's
// content: a large document in a message of a few tens of kilobytes.
QByteArray largePdf(qsizetype size) {
    QByteArray content = "0 0 m 100 100 l S\n";
    content += QByteArray(size - content.size(), ' ');
    const QByteArray objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
            "\nendstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QByteArray xref = "xref\n0 5\n0000000000 65535 f \n";
    for (int i = 0; i < 4; ++i) {
        xref += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const QByteArray start = QByteArray::number(pdf.size());
    return pdf + xref + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + start + "\n%%EOF\n";
}
const QByteArray kInvoice("FATURA 1\r\nToplam 125,00 TL\r\n");

// A session of krvdiag connect, running while the test works on the event loop.
class DiagSession {
public:
    void Start(std::uint16_t port, const QString& folder, const QString& cupsServer,
               const QStringList& more = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CUPS_SERVER"), cupsServer);
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(kStage + QStringLiteral("/krvdiag"),
                       QStringList{"connect", "--host", "127.0.0.1", "--port",
                                   QString::number(port), "--user", "T001", "--password-file",
                                   folder + "/password", "--plugin", folder + "/krvrdpplugin.so",
                                   "--known-hosts", folder + "/known"} +
                           more);
    }

    // Holds the whole program still, its plug-in in the middle of a document, and lets it go on.
    void Freeze() { ::kill(static_cast<pid_t>(process_.processId()), SIGSTOP); }
    void Thaw() { ::kill(static_cast<pid_t>(process_.processId()), SIGCONT); }

    bool Finish(int timeoutMs = 60000) {
        const bool ended =
            WaitUntil([&] { return process_.state() == QProcess::NotRunning; }, timeoutMs);
        if (!ended) {
            Thaw();
            process_.kill();
            process_.waitForFinished(5000);
        }
        return ended;
    }

    int ExitCode() const {
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }

    // Its own lines, without FreeRDP's log.
    QString Output() {
        QString output;
        for (const QString& line : QString::fromUtf8(process_.readAllStandardOutput()).split('\n'))
            if (!line.isEmpty() && !line.startsWith(u'['))
                output += line + u'\n';
        return output;
    }
    QString Errors() { return QString::fromLocal8Bit(process_.readAllStandardError()); }

private:
    QProcess process_;
};

// A TCP relay between the client and the server that cuts its first connection, both ways at
// once, when `cutWhen` holds: a network that fails under the session. Or, frozen, it keeps the
// client's socket of that connection open and never carries anything over it again, and the
// server's side goes (as a server gives up on a client that hangs): a network that hangs under
// the client. Later connections (the client's reconnect) pass untouched.
class CuttingRelay : public QObject {
public:
    enum class Fault { Cut, Freeze };
    // `cutWhen` is given the bytes the server has sent through the first connection so far.
    CuttingRelay(std::uint16_t serverPort, std::function<bool(qint64)> cutWhen,
                 Fault fault = Fault::Cut)
        : serverPort_(serverPort), cutWhen_(std::move(cutWhen)), fault_(fault) {
        listener_.listen(QHostAddress::LocalHost);
        connect(&listener_, &QTcpServer::newConnection, this, &CuttingRelay::accept);
        // Conditions outside the byte stream (a job that arrived) are looked at now and then.
        poll_.start(10);
        connect(&poll_, &QTimer::timeout, this, [this] { cutIfDue(); });
    }

    std::uint16_t Port() const { return listener_.serverPort(); }
    bool Cut() const { return cut_; }
    qint64 FromServerAtCut() const { return fromServer_; }
    int Connections() const { return connections_; }

private:
    void accept() {
        while (QTcpSocket* client = listener_.nextPendingConnection()) {
            client->setParent(this);
            auto* server = new QTcpSocket(this);
            const bool first = connections_++ == 0;
            if (first) {
                firstClient_ = client;
                firstServer_ = server;
            }
            // The client's bytes wait until the server's side is up.
            connect(server, &QTcpSocket::connected, this, [this, client, server, first] {
                server->write(client->readAll());
                connect(client, &QTcpSocket::readyRead, server, [this, client, server, first] {
                    const QByteArray data = client->readAll();
                    if (!(first && cut_))
                        server->write(data);
                });
            });
            connect(server, &QTcpSocket::readyRead, this, [this, client, server, first] {
                const QByteArray data = server->readAll();
                if (first && cut_)
                    return; // frozen
                client->write(data);
                if (first)
                    fromServer_ += data.size();
                cutIfDue();
            });
            // An end on one side ends the other once what it holds is written; a frozen
            // connection carries no end either.
            connect(client, &QTcpSocket::disconnected, server, [this, server, first] {
                if (!(first && cut_))
                    server->disconnectFromHost();
            });
            connect(server, &QTcpSocket::disconnected, client, [this, client, first] {
                if (!(first && cut_))
                    client->disconnectFromHost();
            });
            server->connectToHost(QHostAddress::LocalHost, serverPort_);
        }
    }

    void cutIfDue() {
        if (cut_ || !firstClient_ || !cutWhen_(fromServer_))
            return;
        cut_ = true;
        if (fault_ == Fault::Cut)
            firstClient_->abort();
        if (firstServer_)
            firstServer_->abort();
    }

    QTcpServer listener_;
    QTimer poll_;
    std::uint16_t serverPort_;
    std::function<bool(qint64)> cutWhen_;
    Fault fault_;
    QPointer<QTcpSocket> firstClient_;
    QPointer<QTcpSocket> firstServer_;
    qint64 fromServer_ = 0;
    int connections_ = 0;
    bool cut_ = false;
};

class Faults : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cups_ = new CupsFixture;
        ASSERT_TRUE(cups_->Start({kTicketQueue, kInvoiceQueue, kReportQueue}))
            << cups_->Error().toStdString();
        folder_ = new QTemporaryDir;
        ASSERT_TRUE(folder_->isValid());
        // The client's folder: the plug-in with its settings, the password, the certificates.
        ASSERT_TRUE(QFile::copy(kStage + QStringLiteral("/krvrdpplugin.so"),
                                path(QStringLiteral("krvrdpplugin.so"))));
        writeFile(QStringLiteral("krvclient.ini"),
                  "[general]\nticketprinter=Bilet\ninvoiceprinter=Fatura\nreportprinter=Rapor\n");
        writeFile(QStringLiteral("password"), "firm-password\n");
        ASSERT_TRUE(krvtest::MakeCertificate(folder_->path(), QStringLiteral("server")));
        // 128 MB in a message of some 400 KB: a job that keeps the scheduler busy long enough
        // to be caught in its middle; with a name and without one.
        const QByteArray longJob = krvmessage::Content(1, 1, 0, 1, ticketText(kLongJobSize, false));
        writeFile(QStringLiteral("long-job.msg"), krvmessage::Envelope(longJob, kTicketName));
        writeFile(QStringLiteral("long-job-unnamed.msg"), krvmessage::Envelope(longJob));
        writeFile(
            QStringLiteral("many-chunks.msg"),
            krvmessage::Envelope(krvmessage::Content(1, 1, 0, 1, manyChunksTicket()), kTicketName));
        // A PDF document printed at once.
        writeFile(QStringLiteral("long-pdf.msg"),
                  krvmessage::Envelope(krvmessage::Content(8, 1, 1, 0, largePdf(kLongPdfSize))));
        writeFile(QStringLiteral("invoice.msg"),
                  krvmessage::Envelope(krvmessage::Content(2, 1, 0, 1, kInvoice), kInvoiceName));
    }
    static void TearDownTestSuite() {
        delete cups_;
        cups_ = nullptr;
        delete folder_;
        folder_ = nullptr;
    }

    static QString path(const QString& name) { return folder_->filePath(name); }

    static void writeFile(const QString& name, const QByteArray& data) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
    }

    // 8 MB whose message is about 6 MB on the wire: several hundred chunks.
    static const QByteArray& manyChunksTicket() {
        static const QByteArray text = ticketText(8 * 1024 * 1024, true);
        return text;
    }

    // The server: the ticket, then the invoice, in each of `sessions` sessions (a reconnecting
    // client comes back as the next one); a session not cut before logs the user off 3 s later.
    static QStringList serverArguments(const QString& ticketMessage, int sessions) {
        return {"--cert",
                path("server.pem"),
                "--key",
                path("server.key"),
                "--end",
                "logoff",
                "--after",
                "3000",
                "--sessions",
                QString::number(sessions),
                path(ticketMessage),
                path("invoice.msg")};
    }

    // The jobs a queue finished from `from` on, oldest first.
    static QList<QByteArray> jobs(CupsFixture& cups, const QString& queue, int from) {
        QList<QByteArray> contents;
        for (const QString& file : cups.JobFiles(queue).mid(from)) {
            QFile job(file);
            contents << (job.open(QIODevice::ReadOnly) ? job.readAll() : QByteArray("<unread>"));
        }
        return contents;
    }

    // Runs a client program of the scheduler's on it; its output, or nothing when it failed.
    static std::optional<QString> schedulerCommand(const CupsFixture& cups, const QString& program,
                                                   const QStringList& arguments) {
        QProcess command;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CUPS_SERVER"), cups.Server());
        command.setProcessEnvironment(env);
        command.start(program, arguments);
        // CUPS 2.4.10 (Debian 13) takes some 10 to 30 s to delete a queue whose job is still
        // being uploaded.
        if (!command.waitForFinished(60000) || command.exitCode() != 0)
            return std::nullopt;
        return QString::fromLocal8Bit(command.readAllStandardOutput()).trimmed();
    }

    // The jobs the scheduler still holds unfinished, in `lpstat -o`'s words: a job left there
    // could print later, cut short.
    static QString unfinishedJobs(const CupsFixture& cups) {
        return schedulerCommand(cups, QStringLiteral("lpstat"), {QStringLiteral("-o")})
            .value_or(QStringLiteral("<lpstat failed>"));
    }

    // The size of the document the scheduler is taking in, from its file in the spool (under a
    // name of digits until the document is whole); -1 while there is none.
    static qint64 documentUnderWay(const CupsFixture& cups) {
        const QDir spool(cups.Dir() + QStringLiteral("/spool"));
        for (const QFileInfo& file : spool.entryInfoList(QDir::Files))
            if (file.fileName().front().isDigit())
                return file.size();
        return -1;
    }

    static QString schedulerLog(const CupsFixture& cups) {
        QFile log(cups.Dir() + QStringLiteral("/log/error_log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
    }

    static void signalScheduler(const CupsFixture& cups, int signal) {
        QFile pid(cups.Dir() + QStringLiteral("/cupsd.pid"));
        if (pid.open(QIODevice::ReadOnly))
            ::kill(static_cast<pid_t>(pid.readAll().trimmed().toLongLong()), signal);
    }

    // Holds the session still with the scheduler in the middle of the ticket's job: the
    // scheduler is stopped at the job's first bytes, so that however slowly this test runs the
    // plug-in cannot send the rest, then the session is stopped and the scheduler goes on.
    static bool holdInTheMiddleOfTheJob(const CupsFixture& cups, DiagSession& diag,
                                        qint64 document) {
        QDeadlineTimer deadline(30000);
        while (documentUnderWay(cups) <= 0) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(1);
        }
        signalScheduler(cups, SIGSTOP);
        const qint64 received = documentUnderWay(cups);
        diag.Freeze();
        signalScheduler(cups, SIGCONT);
        return received > 0 && received < document / 2;
    }

    // After a document for `queue` failed: the invoice sent after it printed, nothing of the
    // failed document printed, and the scheduler holds no job of it that could print later.
    static void expectOnlyTheInvoicePrinted(CupsFixture& cups, const QString& queue, int before,
                                            int invoicesBefore) {
        ASSERT_TRUE(
            WaitUntil([&] { return cups.JobCount(kInvoiceQueue) > invoicesBefore; }, 20000));
        EXPECT_EQ(jobs(cups, kInvoiceQueue, invoicesBefore), QList<QByteArray>{kInvoice + '\f'});
        EXPECT_EQ(cups.JobCount(queue), before)
            << "a document of " << jobs(cups, queue, before).value(0).size()
            << " bytes printed; the scheduler's log:\n"
            << schedulerLog(cups).toStdString();
        EXPECT_EQ(unfinishedJobs(cups), QString());
    }

    static CupsFixture* cups_;
    static QTemporaryDir* folder_;
};

CupsFixture* Faults::cups_ = nullptr;
QTemporaryDir* Faults::folder_ = nullptr;

// A scheduler started again is given all of its queues: the one it kept may not have written a
// queue added shortly before it stopped (CUPS 2.4.10 on Debian 13 lost the report queue so).
//
// The printing system fails in the middle of the ticket's job. The user reads one box naming
// the ticket (by its size where its envelope gives no name); the invoice after it prints;
// nothing of the ticket prints, now or later.
TEST_F(Faults, PrintingFailsInTheMiddleOfAJob) {
    const auto deleteTicketQueue = [](CupsFixture& cups) {
        ASSERT_TRUE(schedulerCommand(cups, QStringLiteral("lpadmin"), {"-x", kTicketQueue}));
    };
    struct Case {
        const char* what;
        bool root;         // needs root
        bool duringJob;    // the fault comes while the plug-in is held in the middle of the job
        QString spoolSize; // a scheduler of its own whose spool holds this much
        bool named;        // the ticket's envelope names it; else the user reads its size
        std::function<void(CupsFixture&)> fault;
    } cases[] = {
        {"the scheduler stopped and started again", false, true, QString(), true,
         [](CupsFixture& cups) {
             ASSERT_TRUE(CupsFixture::RunScript({QStringLiteral("stop"), cups.Dir()}));
             ASSERT_TRUE(CupsFixture::RunScript(
                 {QStringLiteral("start"), cups.Dir(), kTicketQueue, kInvoiceQueue, kReportQueue}));
         }},
        {"the ticket's queue deleted", false, true, QString(), true, deleteTicketQueue},
        {"the queue of a ticket without a name deleted", false, true, QString(), false,
         deleteTicketQueue},
        {"the spool full", true, false, QStringLiteral("2m"), true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.root && geteuid() != 0) {
            std::printf("skipped: %s: a spool of limited size is a tmpfs, which needs root\n",
                        c.what);
            continue;
        }
        std::optional<CupsFixture> own;
        CupsFixture* cups = cups_;
        if (!c.spoolSize.isEmpty()) {
            // Starting points this process at the new scheduler; the main one stays its own.
            const QByteArray home = qgetenv("HOME");
            qputenv("CUPSFIXTURE_SPOOL_SIZE", c.spoolSize.toLatin1());
            own.emplace();
            const bool started = own->Start({kTicketQueue, kInvoiceQueue});
            qunsetenv("CUPSFIXTURE_SPOOL_SIZE");
            qputenv("CUPS_SERVER", cups_->Server().toLocal8Bit());
            qputenv("HOME", home);
            // Root without the right to mount (a confined container) cannot have it either.
            if (!started) {
                std::printf("skipped: %s: %s\n", c.what, own->Error().toLocal8Bit().constData());
                continue;
            }
            cups = &*own;
        }
        const int ticketsBefore = cups->JobCount(kTicketQueue);
        const int invoicesBefore = cups->JobCount(kInvoiceQueue);
        TestServer server;
        const QString ticketMessage =
            c.named ? QStringLiteral("long-job.msg") : QStringLiteral("long-job-unnamed.msg");
        // Named by its message's size, as the progress window shows it.
        const QString document =
            c.named ? kTicketName
                    : QLocale::system().toString(QFileInfo(path(ticketMessage)).size() / 1024.0,
                                                 'f', 2) +
                          QStringLiteral("KB");
        ASSERT_TRUE(server.Start(serverArguments(ticketMessage, 1)));
        DiagSession diag;
        diag.Start(server.Port(), folder_->path(), cups->Server());
        if (c.duringJob) {
            ASSERT_TRUE(holdInTheMiddleOfTheJob(*cups, diag, kLongJobSize))
                << server.Output().toStdString();
            c.fault(*cups);
            diag.Thaw();
        }
        ASSERT_TRUE(diag.Finish()) << server.Output().toStdString();
        EXPECT_EQ(diag.Output(), QStringLiteral("connected\nmessage: ") + kReceiving +
                                     QStringLiteral("\\n") + notPrinted(document) + u'\n' +
                                     kLoggedOff +
                                     QStringLiteral("\nplug-in: 1 error or warning "
                                                    "box(es)\n"))
            << diag.Errors().toStdString();
        EXPECT_EQ(diag.ExitCode(), 1);

        expectOnlyTheInvoicePrinted(*cups, kTicketQueue, ticketsBefore, invoicesBefore);
        // The main scheduler serves the next case with both queues as before.
        if (!own) {
            ASSERT_TRUE(cups_->AddQueues({kTicketQueue}));
        }
    }
}

// The scheduler stops in the middle of a PDF document's upload and starts again: the user reads
// one box naming the printer, the invoice after it prints, and nothing of the PDF document
// prints, now or later (the scheduler may keep what it got of an upload cut off as a whole
// document).
TEST_F(Faults, APdfCutOffOnItsWayToTheSchedulerNeitherPrintsNorCountsAsPrinted) {
    const int reportsBefore = cups_->JobCount(kReportQueue);
    const int invoicesBefore = cups_->JobCount(kInvoiceQueue);
    TestServer server;
    ASSERT_TRUE(server.Start(serverArguments(QStringLiteral("long-pdf.msg"), 1)));
    DiagSession diag;
    diag.Start(server.Port(), folder_->path(), cups_->Server());
    ASSERT_TRUE(holdInTheMiddleOfTheJob(*cups_, diag, kLongPdfSize))
        << server.Output().toStdString();
    ASSERT_TRUE(CupsFixture::RunScript({QStringLiteral("stop"), cups_->Dir()}));
    ASSERT_TRUE(CupsFixture::RunScript(
        {QStringLiteral("start"), cups_->Dir(), kTicketQueue, kInvoiceQueue, kReportQueue}));
    diag.Thaw();
    ASSERT_TRUE(diag.Finish()) << server.Output().toStdString();
    EXPECT_EQ(diag.Output(),
              QStringLiteral("connected\nmessage: ") + kReceiving +
                  QStringLiteral("\\nPDF belgesi \"Rapor\" yazıcısında yazdırılamadı.\n") +
                  kLoggedOff + QStringLiteral("\nplug-in: 1 error or warning box(es)\n"))
        << diag.Errors().toStdString();
    EXPECT_EQ(diag.ExitCode(), 1);

    expectOnlyTheInvoicePrinted(*cups_, kReportQueue, reportsBefore, invoicesBefore);
}

// The network fails under the session and the client takes it up again by itself: the server
// sends the ticket and the invoice again in the new connection. Cut after both documents,
// nothing is shown, also when the scheduler restarted while the network was down; cut in the
// middle of the ticket's message, the user is told once that the ticket was cut off. Whatever
// the new connection brings prints.
TEST_F(Faults, ConnectionCutAndTakenUpAgain) {
    const QByteArray ticket = manyChunksTicket() + '\f';
    const QByteArray invoice = kInvoice + '\f';
    const qint64 message = QFileInfo(path(QStringLiteral("many-chunks.msg"))).size();
    int ticketsBefore = 0;
    int invoicesBefore = 0;
    qint64 sessionBytes = 0; // what the server sent in a whole first session, measured
    struct Case {
        const char* what;
        std::function<bool(qint64 fromServer)> cutWhen;
        QString output;
        int exitCode;
        QList<QByteArray> tickets;
        QList<QByteArray> invoices;
        CuttingRelay::Fault fault = CuttingRelay::Fault::Cut;
    } cases[] = {
        {"cut after both documents printed",
         [&](qint64) {
             return cups_->JobCount(kTicketQueue) > ticketsBefore &&
                    cups_->JobCount(kInvoiceQueue) > invoicesBefore;
         },
         QStringLiteral("connected\n") + kLoggedOff + u'\n', 0, QList<QByteArray>{ticket, ticket},
         QList<QByteArray>{invoice, invoice}},
        // The session's connection to the scheduler is closed under it: the next documents go
        // over a new one.
        {"cut after both documents printed, the scheduler restarted meanwhile",
         [&](qint64) {
             if (cups_->JobCount(kTicketQueue) <= ticketsBefore ||
                 cups_->JobCount(kInvoiceQueue) <= invoicesBefore)
                 return false;
             EXPECT_TRUE(CupsFixture::RunScript({QStringLiteral("stop"), cups_->Dir()}));
             EXPECT_TRUE(CupsFixture::RunScript({QStringLiteral("start"), cups_->Dir(),
                                                 kTicketQueue, kInvoiceQueue, kReportQueue}));
             return true;
         },
         QStringLiteral("connected\n") + kLoggedOff + u'\n', 0, QList<QByteArray>{ticket, ticket},
         QList<QByteArray>{invoice, invoice}},
        // Half the message past the session's set-up (its desktop picture), which is what a
        // whole session brought less the message.
        {"cut in the middle of the ticket's message",
         [&](qint64 fromServer) {
             EXPECT_GT(sessionBytes, message) << "no whole session measured before";
             return fromServer >= sessionBytes - message / 2;
         },
         QStringLiteral("connected\nmessage: ") + kTicketCutOff + u'\n' + kLoggedOff +
             QStringLiteral("\nplug-in: 1 error or warning box(es)\n"),
         1, QList<QByteArray>{ticket}, QList<QByteArray>{invoice}},
        // Nothing more comes, and nothing closes: after the stall limit the session takes its
        // connection as lost, tells the cut-off ticket and takes the session up again.
        {"frozen in the middle of the ticket's message",
         [&](qint64 fromServer) { return fromServer >= sessionBytes - message / 2; },
         QStringLiteral("connected\nmessage: ") + kTicketCutOff + u'\n' + kLoggedOff +
             QStringLiteral("\nplug-in: 1 error or warning box(es)\n"),
         1, QList<QByteArray>{ticket}, QList<QByteArray>{invoice}, CuttingRelay::Fault::Freeze},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ticketsBefore = cups_->JobCount(kTicketQueue);
        invoicesBefore = cups_->JobCount(kInvoiceQueue);
        TestServer server;
        ASSERT_TRUE(server.Start(serverArguments(QStringLiteral("many-chunks.msg"), 2)));
        CuttingRelay relay(server.Port(), c.cutWhen, c.fault);
        DiagSession diag;
        diag.Start(relay.Port(), folder_->path(), cups_->Server());
        ASSERT_TRUE(diag.Finish()) << server.Output().toStdString();
        EXPECT_TRUE(relay.Cut());
        EXPECT_EQ(relay.Connections(), 2);
        if (c.exitCode == 0) // a whole session: what the server sends in one
            sessionBytes = relay.FromServerAtCut();
        EXPECT_EQ(diag.Output(), c.output) << diag.Errors().toStdString();
        EXPECT_EQ(diag.ExitCode(), c.exitCode);

        ASSERT_TRUE(WaitUntil(
            [&] {
                return cups_->JobCount(kTicketQueue) >= ticketsBefore + c.tickets.size() &&
                       cups_->JobCount(kInvoiceQueue) >= invoicesBefore + c.invoices.size();
            },
            20000));
        EXPECT_TRUE(jobs(*cups_, kTicketQueue, ticketsBefore) == c.tickets)
            << "tickets of " << jobs(*cups_, kTicketQueue, ticketsBefore).size();
        EXPECT_EQ(jobs(*cups_, kInvoiceQueue, invoicesBefore), c.invoices);
        EXPECT_EQ(unfinishedJobs(*cups_), QString());
    }
}

// The ticket queue refuses jobs (paused by the administrator) while forty tickets come one after
// another: the clerk is told once, in one box that stays open while the tickets behind it are
// tried and counts them as they fail; each ticket is logged by name; the invoice after them
// prints, and once the queue takes jobs again a ticket prints.
TEST_F(Faults, DocumentsFailingForOneCauseAreToldInOneBoxThatCountsThem) {
    constexpr int kTickets = 40;
    const int ticketsBefore = cups_->JobCount(kTicketQueue);
    const int invoicesBefore = cups_->JobCount(kInvoiceQueue);
    QStringList arguments = serverArguments(QStringLiteral("invoice.msg"), 1);
    arguments.removeLast();
    arguments.removeLast();
    for (int i = 1; i <= kTickets; ++i) {
        const QString name = QStringLiteral("burst-%1.msg").arg(i);
        writeFile(name, krvmessage::Envelope(krvmessage::Content(1, 1, 0, 1, "BILET\r\n"),
                                             QStringLiteral("Bilet %1").arg(i)));
        arguments << path(name);
    }
    arguments << path(QStringLiteral("invoice.msg"));
    ASSERT_TRUE(schedulerCommand(*cups_, QStringLiteral("cupsreject"), {kTicketQueue}));
    TestServer server;
    ASSERT_TRUE(server.Start(arguments));
    DiagSession diag;
    diag.Start(server.Port(), folder_->path(), cups_->Server(), {"--close-after", "5000"});
    const bool finished = diag.Finish();
    ASSERT_TRUE(schedulerCommand(*cups_, QStringLiteral("cupsaccept"), {kTicketQueue}));
    ASSERT_TRUE(finished) << server.Output().toStdString();
    const QString first = QStringLiteral("message: ") + kReceiving + QStringLiteral("\\n") +
                          notPrinted(QStringLiteral("Bilet 1"));
    // The box is printed as it opened, and as it stands once the session is over, still open.
    EXPECT_EQ(diag.Output(),
              QStringLiteral("connected\n") + first + u'\n' + kLoggedOff + u'\n' + first +
                  QStringLiteral("\\n\\nAynı nedenle alınamayan belge sayısı: %1\n").arg(kTickets) +
                  QStringLiteral("plug-in: %1 error or warning box(es)\n").arg(kTickets));
    const QString log = diag.Errors();
    for (int i = 1; i <= kTickets; ++i)
        EXPECT_TRUE(log.contains(QStringLiteral("\"Bilet %1\": ").arg(i))) << i;
    EXPECT_EQ(diag.ExitCode(), 1);
    ASSERT_TRUE(WaitUntil([&] { return cups_->JobCount(kInvoiceQueue) > invoicesBefore; }, 20000));
    EXPECT_EQ(jobs(*cups_, kInvoiceQueue, invoicesBefore), QList<QByteArray>{kInvoice + '\f'});
    EXPECT_EQ(cups_->JobCount(kTicketQueue), ticketsBefore);

    TestServer again;
    ASSERT_TRUE(again.Start(serverArguments(QStringLiteral("burst-1.msg"), 1)));
    DiagSession after;
    after.Start(again.Port(), folder_->path(), cups_->Server());
    ASSERT_TRUE(after.Finish());
    EXPECT_EQ(after.ExitCode(), 0) << after.Output().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return cups_->JobCount(kTicketQueue) > ticketsBefore; }, 20000));
    EXPECT_EQ(jobs(*cups_, kTicketQueue, ticketsBefore), QList<QByteArray>{"BILET\r\n\f"});
}

// The state the scheduler gives a job, once it is final (canceled, aborted or completed).
std::optional<ipp_jstate_t> finalJobState(const QString& queue, int id) {
    std::optional<ipp_jstate_t> state;
    WaitUntil(
        [&] {
            cups_job_t* jobs = nullptr;
            const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0,
                                           CUPS_WHICHJOBS_ALL);
            for (int i = 0; i < count; ++i)
                if (jobs[i].id == id && jobs[i].state >= IPP_JSTATE_CANCELED)
                    state = jobs[i].state;
            cupsFreeJobs(count, jobs);
            return state.has_value();
        },
        10000);
    return state;
}

// The scheduler stops between two chunks of a raw job's upload and starts again before the
// upload ends: the end of the document meets a connection that is gone. The spooler must not
// report that job as printed, and nothing of it may print (a scheduler stopping in the middle of
// an upload may keep what it got as the job's whole document).
TEST_F(Faults, AnUploadCutByTheSchedulersStopIsNeitherPrintedNorReportedSo) {
    const int ticketsBefore = cups_->JobCount(kTicketQueue);
    krv::SchedulerConnection connection;
    int job = 0;
    {
        krv::RawSpooler spooler(&connection);
        ASSERT_TRUE(spooler.Open(kTicketQueue));
        ASSERT_TRUE(spooler.StartDocument(kTicketName, QString()));
        job = spooler.JobId();
        // Blocks of the spooler's own size go out at once, as whole chunks.
        const QByteArray block(64 * 1024, 'B');
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(spooler.Write(block.constData(), block.size()), block.size());
        ASSERT_TRUE(CupsFixture::RunScript({QStringLiteral("stop"), cups_->Dir()}));
        ASSERT_TRUE(CupsFixture::RunScript(
            {QStringLiteral("start"), cups_->Dir(), kTicketQueue, kInvoiceQueue, kReportQueue}));
        EXPECT_FALSE(spooler.EndDocument());
        spooler.Abort();
    }
    const std::optional<ipp_jstate_t> state = finalJobState(kTicketQueue, job);
    ASSERT_TRUE(state.has_value());
    EXPECT_NE(*state, IPP_JSTATE_COMPLETED);
    EXPECT_EQ(cups_->JobCount(kTicketQueue), ticketsBefore) << "the scheduler's log:\n"
                                                            << schedulerLog(*cups_).toStdString();
}

} // namespace
