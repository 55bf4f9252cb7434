// TRAWPrinter and the raw spooler against a private CUPS scheduler with capturing queues.
#include "RAWPrinter.h"
#include "cupsfixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

CupsFixture* gCups = nullptr;

class RawPrinter : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gCups = new CupsFixture;
        ASSERT_TRUE(gCups->Start({QStringLiteral("Dot"), QStringLiteral("Other")}))
            << gCups->Error().toStdString();
    }
    static void TearDownTestSuite() {
        delete gCups;
        gCups = nullptr;
    }
    static QByteArray nextJob(const QString& queue = QStringLiteral("Dot")) {
        const auto job = gCups->WaitForJob(queue);
        EXPECT_TRUE(job.has_value());
        return job.value_or(QByteArray());
    }
};

} // namespace

TEST_F(RawPrinter, PrintersAreFoundWithoutRegardToCase) {
    EXPECT_EQ(krv::FindInstalledPrinter(QStringLiteral("dOT")), QStringLiteral("Dot"));
    EXPECT_FALSE(krv::FindInstalledPrinter(QStringLiteral("Missing")).has_value());
    EXPECT_FALSE(krv::FindInstalledPrinter(QString()).has_value());
    EXPECT_EQ(krv::DefaultPrinter(), QStringLiteral("Dot"));
}

TEST_F(RawPrinter, EveryByteReachesThePrinterUnchanged) {
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    {
        TRAWPrinter p;
        p.PrinterName = QStringLiteral("Dot");
        p.EjectOnFinish = false;
        ASSERT_TRUE(p.BeginDoc());
        EXPECT_EQ(p.WriteToPrinter(all), 256u);
        ASSERT_TRUE(p.EndDoc());
    }
    EXPECT_EQ(nextJob(), all);
}

TEST_F(RawPrinter, StateMachine) {
    TRAWPrinter p;
    EXPECT_EQ(p.DocumentTitle, QStringLiteral("RAW Printing Document"));
    // Nothing is written outside a page, and ending a closed printer is a success.
    EXPECT_EQ(p.WriteToPrinter("x"), 0u);
    EXPECT_TRUE(p.EndDoc());
    EXPECT_TRUE(p.Abort());
    // No name: the default printer. Begin twice opens one job.
    ASSERT_TRUE(p.BeginDoc());
    EXPECT_EQ(p.PrinterName, QStringLiteral("Dot"));
    ASSERT_TRUE(p.BeginDoc());
    EXPECT_FALSE(p.Write(""));
    EXPECT_TRUE(p.WriteLn("A"));
    EXPECT_TRUE(p.NewLine());
    p.WriteList({QStringLiteral("B"), QStringLiteral("C")}, true);
    EXPECT_TRUE(p.EndDoc());
    EXPECT_EQ(p.Status(), TRAWPrinterStatus::rpsClosed);
    EXPECT_EQ(nextJob(), QByteArray("A\r\n\r\nB\r\nC\r\n\f"));
    // The object serves the next document.
    p.PrinterName = QStringLiteral("other");
    ASSERT_TRUE(p.BeginDoc());
    ASSERT_TRUE(p.EndDoc());
    EXPECT_EQ(nextJob(QStringLiteral("Other")), QByteArray("\f"));
}

TEST_F(RawPrinter, AbortCancelsTheJob) {
    const int before = gCups->JobCount(QStringLiteral("Other"));
    {
        TRAWPrinter p;
        p.PrinterName = QStringLiteral("Other");
        ASSERT_TRUE(p.BeginDoc());
        p.Write("never printed");
        EXPECT_TRUE(p.Abort());
        EXPECT_EQ(p.Status(), TRAWPrinterStatus::rpsClosed);
    }
    {
        // Freeing an open printer aborts too.
        TRAWPrinter p;
        p.PrinterName = QStringLiteral("Other");
        ASSERT_TRUE(p.BeginDoc());
        p.Write("never printed");
    }
    // A document printed afterwards is the only new job.
    PrintDotMatrixDocument(QStringLiteral("Other"), QStringLiteral("t"), "Z");
    EXPECT_EQ(nextJob(QStringLiteral("Other")).right(4), QByteArray("Z\r\n\f"));
    EXPECT_EQ(gCups->JobCount(QStringLiteral("Other")), before + 1);
}

TEST_F(RawPrinter, Failures) {
    TRAWPrinter p;
    p.PrinterName = QStringLiteral("Missing");
    try {
        p.BeginDoc();
        FAIL() << "no error";
    } catch (const ERAWPrinterError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("\"Missing\" yazıcısı kullanılabilir değil."));
    }
    EXPECT_EQ(p.Status(), TRAWPrinterStatus::rpsClosed);

    // An output file that cannot be created: the document message, state left at opened.
    TRAWPrinter f;
    f.PrinterName = QStringLiteral("Dot");
    f.DocumentTitle = QStringLiteral("Fatura");
    f.FileName = QStringLiteral("/proc/version/cannot/be/here");
    try {
        f.BeginDoc();
        FAIL() << "no error";
    } catch (const ERAWPrinterError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("\"Fatura\" dokümanı yazıdırılırken hata oluştu."));
    }
    EXPECT_EQ(f.Status(), TRAWPrinterStatus::rpsOpened);
    EXPECT_TRUE(f.Abort());
}

TEST_F(RawPrinter, FileNameTakesTheBytesInstead) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("job.prn"));
    const int before = gCups->JobCount(QStringLiteral("Dot"));
    TRAWPrinter p;
    p.PrinterName = QStringLiteral("Dot");
    p.FileName = out;
    ASSERT_TRUE(p.BeginDoc());
    p.Write("ABC");
    ASSERT_TRUE(p.EndDoc());
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("ABC\f"));
    EXPECT_EQ(gCups->JobCount(QStringLiteral("Dot")), before);
}

TEST_F(RawPrinter, LargeDocumentInOneJob) {
    QByteArray body;
    QByteArray expected;
    for (int i = 0; i < 20000; ++i) {
        const QByteArray line = "Satir " + QByteArray::number(i) + " \xdc\xd0\xde";
        body += line + "\r\n";
        expected += line + "\r\n";
    }
    PrintDotMatrixDocument(QStringLiteral("Dot"), QStringLiteral("Uzun"), body);
    EXPECT_EQ(nextJob(), expected + "\f");
}
