// A document's whole road: the server writes messages to channel "KRVRdp", FreeRDP carries
// them to our control, the real plug-in unpacks them and prints to a private CUPS or starts
// the fiscal program; then the session ends as the server says.
#include "client/sessions/ulibrdp.h"
#include "platform/rdp/rdpcodes.h"
#include "shared/ulib.h"
#include "tests/fixtures/cups/cupsfixture.h"
#include "tests/rdp/rdptestsupport.h"
#include "tests/support/samplepdf.h"
#include "tools/krvsend/krvmessage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using krvtest::TestServer;
using krvtest::WaitUntil;

namespace {

// Made once for the whole suite and shared by its tests, so jobs pile up in the queues from one
// test to the next. A test that can't be sure of an empty queue compares job counts before and
// after instead of expecting a first job.
CupsFixture* cups = nullptr;
QTemporaryDir* install = nullptr; // the client's folder: plug-in, settings, certificates

QString installed(const QString& name) {
    return install->filePath(name);
}

// ASSERT_TRUE leaves only this function, which must therefore return void. The caller runs on
// after a failed open, with the failure recorded.
void writeFile(const QString& path, const QByteArray& data, bool executable = false) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                            QFileDevice::ExeOther);
}

// A dot-matrix document of `size` bytes or a little more: numbered lines ending in CR LF, which
// the printer gets unchanged, then the form feed of the document's end.
QByteArray textDocument(int size, const char* tag) {
    QByteArray text;
    // The last line may run past `size`, and the spare 100 bytes hold it without a new allocation:
    // a line is the tag plus 64 bytes, so 70 for "FATURA".
    text.reserve(size + 100);
    // The size is checked before each append, so lines stay whole. With size 2000 and tag "DIAG" a
    // line has 68 bytes: 29 lines give 1972, still too few, and the 30th brings the text to 2040.
    for (int line = 0; text.size() < size; ++line)
        text += QByteArray(tag) + " satir " + QByteArray::number(line).rightJustified(7, '0') +
                " ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 .,;:-+/()\r\n";
    // The form feed is not in the returned text. The tests add '\x0c' themselves when they compare
    // it with a printed job.
    return text;
}

class RoadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cups = new CupsFixture();
        ASSERT_TRUE(cups->Start({QStringLiteral("Ticket"), QStringLiteral("Invoice")}))
            << cups->Error().toStdString();
        install = new QTemporaryDir();
        // The plug-in reads krvclient.ini from its own folder, as in an installation.
        ASSERT_TRUE(QFile::copy(QStringLiteral(KRV_PLUGIN), installed("krvrdpplugin.so")));
        // Only tickets and invoices get a printer here. The krvdiag test needs the bill printer to
        // stay unset, and COM3 must come back among the fiscal program's arguments.
        writeFile(installed("krvclient.ini"), "[general]\nticketprinter=Ticket\n"
                                              "invoiceprinter=Invoice\nokcserialport=COM3\n");
        // The fiscal program: a stand-in on PATH that writes down its arguments.
        QDir().mkpath(installed("bin"));
        // The script writes each argument on a line of its own into a ".part" file and renames it
        // when done. A test that polls for fiscal.txt therefore never reads a half-written list.
        writeFile(installed("bin/DaisyFX1200C.exe"),
                  "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$KRV_FISCAL_OUT.part\"\n"
                  "mv \"$KRV_FISCAL_OUT.part\" \"$KRV_FISCAL_OUT\"\n",
                  true);
        qputenv("PATH", installed("bin").toLocal8Bit() + ":" + qgetenv("PATH"));
        qputenv("KRV_FISCAL_OUT", installed("fiscal.txt").toLocal8Bit());
        // Two identities: "server" is the one the tests normally present, and "other" plays the
        // changed certificate on a known address.
        ASSERT_TRUE(krvtest::MakeCertificate(install->path(), QStringLiteral("server")));
        ASSERT_TRUE(krvtest::MakeCertificate(install->path(), QStringLiteral("other")));
    }
    static void TearDownTestSuite() {
        // A session can outlive its control, so the suite waits up to 15 seconds for the last ones
        // before it removes the printers and the folder they work with.
        EXPECT_TRUE(TMsRdpClientClass::WaitForEndedSessions(15000));
        delete cups;
        delete install;
    }

    // `cert` is a base name that selects both the .pem and the .key file. The test's own options
    // and message files follow them.
    QStringList serverArgs(const QString& cert, const QStringList& more) {
        return QStringList{"--cert", installed(cert + ".pem"), "--key", installed(cert + ".key")} +
               more;
    }

    // Stores one channel message in the install folder and returns its path, ready to be passed to
    // the server as an argument. A second call with the same name overwrites the first file.
    QString message(const QString& name, const QByteArray& data) {
        const QString path = installed(name);
        writeFile(path, data);
        return path;
    }

    // A control set up as the session window does it.
    std::unique_ptr<TMsRdpClientClass> makeControl(const QString& host, std::uint16_t port) {
        auto control = std::make_unique<TMsRdpClientClass>();
        // The controls of all tests share this store, and the krvdiag test passes the same file.
        // The changed-certificate test depends on it: its second control must find what the first
        // one stored.
        control->setCertificateStoreFile(installed("krvclient.knownhosts"));
        control->setServer(host);
        control->setUserName(QStringLiteral("T001"));
        control->setDomain(QString());
        control->setDesktopWidth(1024);
        control->setDesktopHeight(768);
        control->setConnectingText(QStringLiteral("Bağlantı kurulurken lütfen bekleyiniz..."));
        control->AdvancedSettings()->setPluginDlls(installed("krvrdpplugin.so"));
        ApplyConnectionSettings(*control, port, QStringLiteral("firm-password"));
        // Both handlers write into the fixture through `this`, so a control must not outlive its
        // test. The tests keep their controls in local variables, which go before the fixture
        // does.
        QObject::connect(control.get(), &TMsRdpClientClass::OnDisconnected,
                         [this](int reason) { disconnected.push_back(reason); });
        QObject::connect(control.get(), &TMsRdpClientClass::OnFatalError,
                         [this](int code) { fatal.push_back(code); });
        return control;
    }

    // A connection may end through either signal, so both lists count. The total covers everything
    // since they were last emptied: two sessions need count 2, and a test that reuses the fixture
    // for another connection must clear the old entries first.
    bool waitForEnds(size_t count, int timeoutMs = 30000) {
        return WaitUntil([&] { return disconnected.size() + fatal.size() >= count; }, timeoutMs);
    }

    // Reasons in order of arrival. The framework builds a new fixture for each test, so both lists
    // start out empty.
    std::vector<int> disconnected;
    std::vector<int> fatal;
};

TEST_F(RoadTest, TicketLargeMessageAndFiscalCommandArriveThenTheServerLogsOff) {
    // A dot-matrix ticket: "#" lines carry printer control sequences without a line end, a
    // blank line is a bare CR LF, and the document ends with a form feed.
    const QByteArray ticket("#\x1b@\r\n#\x1b!\x08\r\nKRV TUR  Bilet No: 42\r\n   \r\n"
                            "#\x1bJ\x30\r\nKoltuk 17\r\n");
    // Each "#" line loses its marker and its line end, so the sequence joins the text after it:
    // "#\x1bJ\x30" and "Koltuk 17" come out as one line. The line of three spaces shrinks to a
    // bare CR LF.
    const QByteArray printedTicket("\x1b@\x1b!\x08KRV TUR  Bilet No: 42\r\n\r\n"
                                   "\x1bJ\x30Koltuk 17\r\n\x0c");
    // RDP cuts channel data into small chunks, so a message of 3145728 bytes and more makes the
    // plug-in put a great many of them together again.
    const QByteArray large = textDocument(3 * 1024 * 1024, "FATURA");
    krvmessage::FiscalRecord sale;
    sale.q = 2;
    sale.p = 1234500; // 123,45
    sale.t = 1;
    TestServer server;
    // All three messages travel in one session. The first argument of Content decides where each
    // goes: 1 to the ticket printer, 2 to the invoice printer, 9 to the fiscal program.
    ASSERT_TRUE(server.Start(serverArgs(
        "server",
        {"--end", "logoff", "--after", "500",
         message("ticket.msg",
                 krvmessage::Envelope(krvmessage::Content(1, 1, 1, 1, ticket), "ticket")),
         message("large.msg", krvmessage::Envelope(krvmessage::Content(2, 1, 1, 1, large))),
         message("fiscal.msg", krvmessage::Envelope(krvmessage::Content(
                                   9, 1, 1, 1, krvmessage::FiscalPayload(sale))))})));
    auto control = makeControl(QStringLiteral("127.0.0.1"), server.Port());
    ASSERT_TRUE(control->Connect());
    ASSERT_TRUE(waitForEnds(1)) << server.Output().toStdString();
    // The server logged the user off: reason 2, which shows no message.
    EXPECT_EQ(disconnected, std::vector<int>{krv::kReasonRemoteByUser});
    EXPECT_TRUE(fatal.empty());

    // The job may reach CUPS only after the session has ended, so the test waits for it instead of
    // looking once.
    const std::optional<QByteArray> printed = cups->WaitForJob(QStringLiteral("Ticket"));
    ASSERT_TRUE(printed.has_value());
    EXPECT_EQ(*printed, printedTicket);
    const std::optional<QByteArray> invoice = cups->WaitForJob(QStringLiteral("Invoice"), 20000);
    ASSERT_TRUE(invoice.has_value());
    // Compared with == inside EXPECT_TRUE so that a mismatch reports only the size. EXPECT_EQ
    // would try to print both 3 MB texts.
    EXPECT_TRUE(*invoice == large + '\x0c') << "3 MB arrived with " << invoice->size() << " bytes";

    ASSERT_TRUE(WaitUntil([] { return QFile::exists(installed("fiscal.txt")); }, 10000));
    QFile fiscal(installed("fiscal.txt"));
    ASSERT_TRUE(fiscal.open(QIODevice::ReadOnly));
    // COM3 comes from okcserialport in krvclient.ini. The amount 1234500 is counted in
    // ten-thousandths, so it must appear as 123,45 with a decimal comma.
    EXPECT_EQ(fiscal.readAll(), QByteArray("-c\nCOM3\n-q\n2\n-p\n123,45\n-t\n1\n"));
}

TEST_F(RoadTest, TwoSessionsPrintAtTheSameTime) {
    const QByteArray ticket = textDocument(1024 * 1024, "BILET");
    const QByteArray invoice = textDocument(1536 * 1024, "FATURA");
    TestServer a;
    TestServer b;
    ASSERT_TRUE(a.Start(serverArgs(
        "server",
        {"--end", "logoff", "--after", "500",
         message("a.msg", krvmessage::Envelope(krvmessage::Content(1, 1, 1, 1, ticket)))})));
    // This server ends with an error code while the other logs off, so the two sessions must
    // report different reasons and a mix-up between controls would show.
    ASSERT_TRUE(b.Start(serverArgs(
        "server",
        {"--end", "error=0x1", "--after", "500",
         message("b.msg", krvmessage::Envelope(krvmessage::Content(2, 1, 1, 1, invoice)))})));
    // Counted before either control connects, because earlier tests may have left jobs in both
    // queues.
    const int ticketsBefore = cups->JobCount(QStringLiteral("Ticket"));
    const int invoicesBefore = cups->JobCount(QStringLiteral("Invoice"));
    auto first = makeControl(QStringLiteral("127.0.0.1"), a.Port());
    auto second = makeControl(QStringLiteral("localhost"), b.Port());
    ASSERT_TRUE(first->Connect());
    ASSERT_TRUE(second->Connect());
    ASSERT_TRUE(waitForEnds(2)) << a.Output().toStdString() << b.Output().toStdString();
    // Which session ends first is not fixed. Sorting makes the comparison independent of that, and
    // the expected list must then stand in ascending order.
    std::sort(disconnected.begin(), disconnected.end());
    EXPECT_EQ(disconnected,
              (std::vector<int>{krv::kReasonRemoteByUser, krv::kReasonRemoteByServer}));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return cups->JobCount(QStringLiteral("Ticket")) > ticketsBefore &&
                   cups->JobCount(QStringLiteral("Invoice")) > invoicesBefore;
        },
        20000));
    // The queue may hold older jobs too, so the last file is taken as the one this test printed.
    QFile t(cups->JobFiles(QStringLiteral("Ticket")).last());
    QFile i(cups->JobFiles(QStringLiteral("Invoice")).last());
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    ASSERT_TRUE(i.open(QIODevice::ReadOnly));
    EXPECT_TRUE(t.readAll() == ticket + '\x0c');
    EXPECT_TRUE(i.readAll() == invoice + '\x0c');
}

TEST_F(RoadTest, ConnectionsThatNeverComeUp) {
    // Listening and closing again yields a port number that nobody serves, so a connection to it
    // is refused at once.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const std::uint16_t closedPort = probe.serverPort();
    probe.close();
    TestServer silent;
    ASSERT_TRUE(silent.Start({"--silent"}));

    struct Case {
        const char* what;
        QString host;
        std::uint16_t port;
        // In seconds, while the wait in the loop is 15000 ms. The first two cases get 20, more
        // than that wait, so they must fail for their own reason and not by timeout. The silent
        // server gets 2, so its timeout falls well inside the wait.
        int deadline;
        int reason;
    } cases[] = {
        {"refused port", QStringLiteral("127.0.0.1"), closedPort, 20, krv::kReasonConnectFailed},
        {"unknown host", QStringLiteral("firm.invalid"), 3389, 20, krv::kReasonDnsNotFound},
        {"silent server", QStringLiteral("127.0.0.1"), silent.Port(), 2, krv::kReasonTimedOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One fixture serves all three cases. Without this, the previous case's entry would
        // satisfy waitForEnds at once and spoil the comparison.
        disconnected.clear();
        auto control = makeControl(c.host, c.port);
        control->AdvancedSettings6()->setoverallConnectionTimeout(c.deadline);
        ASSERT_TRUE(control->Connect());
        ASSERT_TRUE(waitForEnds(1, 15000));
        EXPECT_EQ(disconnected, std::vector<int>{c.reason});
    }
}

TEST_F(RoadTest, ChangedCertificateRefusesTheConnection) {
    std::uint16_t port = 0;
    {
        // The first visit records the certificate in the shared store. The block then ends,
        // because the second server can take the same port only after the first has let it go.
        TestServer first;
        ASSERT_TRUE(first.Start(serverArgs("server", {"--end", "logoff", "--after", "100"})));
        port = first.Port();
        auto control = makeControl(QStringLiteral("127.0.0.1"), port);
        ASSERT_TRUE(control->Connect());
        ASSERT_TRUE(waitForEnds(1));
        EXPECT_EQ(disconnected, std::vector<int>{krv::kReasonRemoteByUser});
    }
    disconnected.clear();
    TestServer impostor;
    ASSERT_TRUE(impostor.Start(serverArgs("other", {}), port));
    auto control = makeControl(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(control->Connect());
    ASSERT_TRUE(waitForEnds(1));
    // A changed identity is reported through OnFatalError alone, with no disconnect reason beside
    // it.
    EXPECT_TRUE(disconnected.empty());
    EXPECT_EQ(fatal, std::vector<int>{krv::kFatalServerIdentityChanged});
    EXPECT_TRUE(FatalErrorText(fatal.at(0)).contains(QString::fromUtf8("kimliği değişti")));
}

// The user closes the tab while a window of the plug-in is up inside its call (a PDF document's
// box and preview): the control goes at once, its session ends once the windows are closed, and
// nothing is left behind.
TEST_F(RoadTest, ControlFreedWhileThePluginShowsAWindow) {
    TestServer server;
    // No "--end" is given, so the session is left for the client side to finish.
    ASSERT_TRUE(server.Start(serverArgs(
        "server", {message("pdf.msg", krvmessage::Envelope(krvmessage::Content(
                                          8, 1, 0, 0, OnePagePdf(QStringLiteral("Sefer")))))})));
    auto control = makeControl(QStringLiteral("127.0.0.1"), server.Port());
    // The windows the plug-in showed, in order: the report printer's box when it has none, then
    // the preview.
    QStringList shown;
    bool freed = false;
    QTimer user;
    user.setInterval(20);
    // A modal window runs its own event loop, so this timer keeps firing inside the plug-in's
    // call. The first tick that finds a window only frees the control and leaves the window open.
    // Each later tick records and closes one window, until the preview has been closed.
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* window = QApplication::activeModalWidget();
        if (!window)
            return;
        if (!freed) {
            control.reset(); // inside the plug-in's call: the session must wait for it
            freed = true;
            return;
        }
        shown << window->objectName();
        window->close();
        if (shown.last() == u"PDFPreviewF")
            user.stop();
    });
    user.start();
    ASSERT_TRUE(control->Connect());
    // The timer stops only after the preview was closed, so an inactive timer means the whole
    // sequence has run.
    ASSERT_TRUE(WaitUntil([&] { return freed && !user.isActive(); }, 20000));
    EXPECT_EQ(shown.last(), QStringLiteral("PDFPreviewF"));
    EXPECT_TRUE(TMsRdpClientClass::WaitForEndedSessions(10000));
    EXPECT_TRUE(disconnected.empty()) << "a freed control reports nothing";
    EXPECT_TRUE(server.WaitForLine("ended", 10000));
}

TEST_F(RoadTest, KrvdiagConnectShowsWhatTheUserWouldSee) {
    const QByteArray ticket = textDocument(2000, "DIAG");
    QFile password(installed("password"));
    ASSERT_TRUE(password.open(QIODevice::WriteOnly));
    password.write("firm-password\n");
    password.close();
    TestServer server;
    ASSERT_TRUE(server.Start(serverArgs(
        "server",
        {"--end", "logoff", "--after", "300",
         message("diag1.msg", krvmessage::Envelope(krvmessage::Content(1, 1, 1, 1, ticket))),
         // No printer is set for bills: the plug-in says so in a message box.
         message("diag2.msg", krvmessage::Envelope(krvmessage::Content(3, 1, 1, 1, "x\r\n")))})));
    const int ticketsBefore = cups->JobCount(QStringLiteral("Ticket"));
    QProcess diag;
    // Standard error stays apart, so only standard output is compared with the expected text
    // below.
    diag.setProcessChannelMode(QProcess::SeparateChannels);
    diag.start(QStringLiteral(KRV_STAGE_DIR "/krvdiag"),
               {"connect", "--host", "127.0.0.1", "--port", QString::number(server.Port()),
                "--user", "T001", "--password-file", installed("password"), "--plugin",
                installed("krvrdpplugin.so"), "--known-hosts", installed("krvclient.knownhosts")});
    ASSERT_TRUE(diag.waitForFinished(60000));
    QString output;
    for (const QString& line : QString::fromUtf8(diag.readAllStandardOutput()).split('\n'))
        if (!line.isEmpty() && !line.startsWith('[')) // FreeRDP's own log lines
            output += line + '\n';
    // The session ended well, but a document did not come out: the run fails.
    EXPECT_EQ(diag.exitCode(), 1) << output.toStdString();
    EXPECT_EQ(output, QString::fromUtf8("connected\n"
                                        "message: \"\" yazıcısına erişilemediğinden nokta vuruşlu "
                                        "yazdırma işlemine devam edilemiyor. Lütfen kontrol "
                                        "ediniz.\n"
                                        "disconnected: 2 Kullanıcı tarafından uzak kapanma (hata "
                                        "değil)\n"
                                        "plug-in: 1 error or warning box(es)\n"));
    // krvdiag may exit before CUPS has the job, hence another wait. The ticket must print although
    // the second document failed.
    ASSERT_TRUE(
        WaitUntil([&] { return cups->JobCount(QStringLiteral("Ticket")) > ticketsBefore; }, 10000));
    QFile job(cups->JobFiles(QStringLiteral("Ticket")).last());
    ASSERT_TRUE(job.open(QIODevice::ReadOnly));
    EXPECT_TRUE(job.readAll() == ticket + '\x0c');
}

} // namespace
