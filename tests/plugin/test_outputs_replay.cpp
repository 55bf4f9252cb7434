// Reports and PDF documents through the built plug-in in the replay host: messages as the
// server writes them, settings beside the plug-in, and a private CUPS scheduler whose capturing
// queues show what was printed.
#include "tests/fixtures/cups/cupsfixture.h"
#include "tests/report/reportfixtures.h"
#include "tests/support/runprogram.h"
#include "tests/support/samplepdf.h"
#include "tools/krvsend/krvmessage.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kStage = QStringLiteral(KRV_STAGE_DIR);
const QString kReceiving = QStringLiteral("Sunucudan veri alınması esnasında bir hata oluştu.");

// The "message: " and "preview: " lines of a run, in order.
struct HostRun {
    int exitCode = -1;
    QStringList lines;
    QString errors;
};

class OutputsReplay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cups = new CupsFixture;
        ASSERT_TRUE(cups->Start({"Varsayilan", "Bilet", "Rapor"})) << cups->Error().toStdString();
    }
    static void TearDownTestSuite() {
        delete cups;
        cups = nullptr;
    }
    void SetUp() override {
        plugin = dir.filePath(QStringLiteral("krvrdpplugin.so"));
        ASSERT_TRUE(QFile::copy(kStage + QStringLiteral("/krvrdpplugin.so"), plugin));
        QFile ini(dir.filePath(QStringLiteral("krvclient.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[general]\nticketprinter=Bilet\ninvoiceprinter=Yok\nreportprinter=Rapor\n");
    }

    QString message(int kind, int copies, int autoPrint, const QByteArray& payload) {
        const QString path = dir.filePath(QStringLiteral("m%1.bin").arg(++count));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(krvmessage::Envelope(krvmessage::Content(kind, copies, autoPrint, 0, payload),
                                        QStringLiteral("Belge")));
        return path;
    }

    HostRun replay(const QStringList& files) {
        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        host.setProcessEnvironment(env);
        const krvtest::ProgramRun run =
            krvtest::RunToEnd(host, kStage + QStringLiteral("/krvdiag"),
                              QStringList{QStringLiteral("replay"), QStringLiteral("--close-after"),
                                          QStringLiteral("50"), plugin} +
                                  files,
                              60000);
        return {run.exitCode, run.LinesStartingWith({"message: ", "preview: "}), run.errors};
    }

    static CupsFixture* cups;
    QTemporaryDir dir;
    QString plugin;
    int count = 0;
    const QByteArray pdf = OnePagePdf(QStringLiteral("Sefer 42"));
    const QByteArray report = ReportFixture("ticket.zlib.fp3");
};
CupsFixture* OutputsReplay::cups = nullptr;

} // namespace

TEST_F(OutputsReplay, AutoPrintedDocumentsReachTheirQueuesWithTheirCopies) {
    const HostRun r = replay({message(8, 3, 1, pdf), message(1, 3, 1, report)});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_TRUE(r.lines.isEmpty()) << r.lines.join(u'|').toStdString();

    // The PDF document itself, once per copy.
    EXPECT_EQ(cups->WaitForJob("Rapor").value_or("<none>"), pdf + pdf + pdf);
    // The report as one PDF job of three copies.
    const QByteArray job = cups->WaitForJob("Bilet").value_or("<none>");
    ASSERT_TRUE(job.startsWith("%PDF-")) << job.left(40).toStdString();
    const QByteArray one = job.left(job.indexOf("%PDF-", 1));
    EXPECT_EQ(job, one + one + one);
}

TEST_F(OutputsReplay, AMissingPrinterIsReportedThenTheDocumentIsHandled) {
    const int jobsBefore = cups->JobCount("Varsayilan");
    const HostRun r = replay({message(2, 1, 1, report), message(2, 1, 0, report)});
    // Shown, but not printed as sent: the run fails.
    EXPECT_EQ(r.exitCode, 1) << r.errors.toStdString();
    EXPECT_EQ(r.lines,
              QStringList({"message: \"Yok\" yazıcısına erişilemediğinden otomatik yazdırma "
                           "işlemine devam edilemiyor. Lütfen kontrol ediniz.",
                           "preview: ReportPreview",
                           "message: \"Yok\" yazıcısına erişilemediğinden yazdırma işlemine "
                           "devam edilemiyor. Lütfen kontrol ediniz.",
                           "preview: ReportPreview"}));
    EXPECT_EQ(cups->JobCount("Varsayilan"), jobsBefore);
}

// A PDF document meant for auto-print on a printer that is missing goes to the default printer
// only where that one prints PDF documents: a raw default (the ticket printer's queue) would get
// its bytes as garbage, so the document is previewed instead and nothing prints.
TEST_F(OutputsReplay, APdfWhosePrinterIsMissingGoesToADefaultPrinterThatPrintsPdf) {
    QFile ini(dir.filePath(QStringLiteral("krvclient.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[general]\nreportprinter=Yok\n");
    ini.close();
    const QString missing = QStringLiteral("message: \"Yok\" yazıcısına erişilemediğinden otomatik "
                                           "yazdırma işlemine devam edilemiyor. Lütfen kontrol "
                                           "ediniz.");
    const int rawBefore = cups->JobCount("Varsayilan");
    HostRun r = replay({message(8, 1, 1, pdf)});
    EXPECT_EQ(r.exitCode, 1) << r.errors.toStdString();
    EXPECT_EQ(r.lines, (QStringList{missing, QStringLiteral("preview: PDFPreviewF")}));
    EXPECT_EQ(cups->JobCount("Varsayilan"), rawBefore);

    // A default with a driver prints it, through the print system's PDF filter.
    ASSERT_TRUE(cups->AddQueues({QStringLiteral("Lazer")}));
    const auto admin = [](const QStringList& arguments) {
        QProcess lpadmin;
        lpadmin.start(QStringLiteral("lpadmin"), arguments);
        return lpadmin.waitForFinished(10000) && lpadmin.exitCode() == 0;
    };
    ASSERT_TRUE(admin({"-p", "Lazer", "-P", KRV_PLUGIN_FIXTURES "/passthrough-pdf.ppd"}));
    ASSERT_TRUE(admin({"-d", "Lazer"}));
    r = replay({message(8, 1, 1, pdf)});
    ASSERT_TRUE(admin({"-d", "Varsayilan"}));
    EXPECT_EQ(r.exitCode, 1) << r.errors.toStdString();
    EXPECT_EQ(r.lines, QStringList{missing});
    const QByteArray job = cups->WaitForJob("Lazer", 20000).value_or("<none>");
    EXPECT_TRUE(job.startsWith("%PDF-")) << job.left(40).toStdString();
}

// A queue that refuses jobs: an auto-printed report and PDF document give the box, and the
// scheduler's own words go to the log; nothing is lost without a word.
TEST_F(OutputsReplay, AQueueThatRefusesJobsIsToldAndLogged) {
    const auto run = [](const char* command) {
        QProcess p;
        p.start(QString::fromLatin1(command), {QStringLiteral("Rapor")});
        return p.waitForFinished(10000) && p.exitCode() == 0;
    };
    ASSERT_TRUE(run("cupsreject"));
    const HostRun r = replay({message(7, 1, 1, report), message(8, 1, 1, pdf)});
    ASSERT_TRUE(run("cupsaccept"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.lines,
              (QStringList{QStringLiteral("message: ") + kReceiving +
                               QStringLiteral("\\nRapor \"Rapor\" yazıcısında yazdırılamadı."),
                           QStringLiteral("message: ") + kReceiving +
                               QStringLiteral("\\nPDF belgesi \"Rapor\" yazıcısında "
                                              "yazdırılamadı.")}));
    EXPECT_EQ(r.errors.count(QStringLiteral("not accepting jobs")), 2) << r.errors.toStdString();
}

TEST_F(OutputsReplay, PreviewsAreShownAndBadDocumentsGiveTheReceivingError) {
    const int jobsBefore = cups->JobCount("Rapor") + cups->JobCount("Bilet");
    const HostRun r =
        replay({message(8, 1, 0, pdf), message(8, 1, 1, "%PDF-1.4 kırık"),
                message(1, 1, 0, "<html>not a report</html>"), message(1, 1, 0, report)});
    EXPECT_EQ(r.exitCode, 1) << r.errors.toStdString();
    ASSERT_EQ(r.lines.size(), 4) << r.lines.join(u'|').toStdString();
    EXPECT_EQ(r.lines[0], QStringLiteral("preview: PDFPreviewF"));
    // What failed in the catalogue's words; the engines' own go to the log.
    EXPECT_EQ(r.lines[1], QStringLiteral("message: ") + kReceiving +
                              QStringLiteral("\\nGelen PDF belgesi açılamadı."));
    EXPECT_EQ(r.lines[2], QStringLiteral("message: ") + kReceiving +
                              QStringLiteral("\\nGelen rapor belgesi okunamadı."));
    EXPECT_TRUE(r.errors.contains(QStringLiteral("The stream is not a prepared report")))
        << r.errors.toStdString();
    EXPECT_EQ(r.lines[3], QStringLiteral("preview: ReportPreview"));
    EXPECT_EQ(cups->JobCount("Rapor") + cups->JobCount("Bilet"), jobsBefore);
}
