// Printing prepared reports through Qt to a private CUPS scheduler.
#include "platform/report/reportengine.h"
#include "tests/fixtures/cups/cupsfixture.h"
#include "tests/report/reportfixtures.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace krv::report;

// The tests share one scheduler, started before the first and deleted after the last, so jobs of
// one test stay visible to the next.
class ReportPrint : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cups = new CupsFixture;
        ASSERT_TRUE(cups->Start({"Default", "Tickets"})) << cups->Error().toStdString();
    }
    static void TearDownTestSuite() {
        delete cups;
        cups = nullptr;
    }
    static CupsFixture* cups;
};
CupsFixture* ReportPrint::cups = nullptr;

TEST_F(ReportPrint, NamedPrinterGetsOnePdfJobWithTheCopiesAndNoDialog) {
    ReportEngine engine;
    engine.LoadPreparedReport(ReportFixture("ticket.fp3"));
    engine.printOptions().printer = QStringLiteral("Tickets");
    engine.printOptions().copies = 3;
    engine.printOptions().showDialog = false;
    QList<int> progress;
    ASSERT_TRUE(engine.Print(nullptr, [&](int page, int pages) {
        progress << page << pages;
        return true;
    }));
    EXPECT_EQ(progress, QList<int>({0, 2, 1, 2}));
    const auto job = cups->WaitForJob("Tickets");
    ASSERT_TRUE(job.has_value());
    // The capturing queue repeats the job once per copy: three identical PDF documents.
    ASSERT_TRUE(job->startsWith("%PDF-"));
    // The search starts at 1 to pass the header at 0; the next header tells where the first copy
    // ends.
    const qsizetype second = job->indexOf("%PDF-", 1);
    ASSERT_GT(second, 0);
    const QByteArray one = job->left(second);
    // Comparing the whole job also rules out a fourth copy or stray bytes at the end.
    EXPECT_EQ(*job, one + one + one);
    // The document reads from the buffer while in use, so the buffer is declared first and
    // destroyed last.
    QBuffer buffer;
    buffer.setData(one);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument pdf;
    pdf.load(&buffer);
    ASSERT_EQ(pdf.pageCount(), 2);
    EXPECT_NEAR(pdf.pagePointSize(0).width(), 100 / 25.4 * 72, 1.5);
    EXPECT_TRUE(pdf.getAllText(1).text().contains(QStringLiteral("Mehmet")));
    // This needs the test that prints to "Default" to run later, as both use the same scheduler.
    EXPECT_EQ(cups->JobCount("Default"), 0);

    // The printed barcodes, as a 300 dpi printer would put them on paper, read back.
    if (HaveBarcodeReader()) {
        // Points to pixels at 300 per inch: about 283.5 * 300 / 72, or 1181 pixels across.
        const QSize pixels = (pdf.pagePointSize(0) * 300 / 72).toSize();
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("printed.png"));
        QImage paper(pixels, QImage::Format_RGB32);
        // White lies under the rendered page so that transparent parts look like paper.
        paper.fill(Qt::white);
        QPainter(&paper).drawImage(0, 0, pdf.render(0, pixels));
        ASSERT_TRUE(paper.save(png));
        // The thirteenth digit of the first code is the EAN-13 check digit: 590123412345 has the
        // weighted sum 83, and 90 - 83 = 7.
        EXPECT_EQ(DecodeBarcodes(png), QStringList({"5901234123457", "PNR12345678"}));
    }
}

TEST_F(ReportPrint, TheDefaultNameMeansTheDefaultPrinter) {
    ReportEngine engine;
    engine.LoadPreparedReport(ReportFixture("ticket.fp3"));
    // The printer option is left alone here, and the job must still arrive in the "Default" queue.
    engine.printOptions().showDialog = false;
    ASSERT_TRUE(engine.Print());
    const auto job = cups->WaitForJob("Default");
    ASSERT_TRUE(job.has_value());
    EXPECT_TRUE(job->startsWith("%PDF-"));
}
