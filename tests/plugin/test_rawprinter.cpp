// TRAWPrinter and the raw spooler against a private CUPS scheduler with capturing queues.
#include "plugin/RAWPrinter.h"
#include "plugin/ulibgzip.h"
#include "tests/fixtures/cups/cupsfixture.h"

#include <QTemporaryDir>
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <utility>

namespace {

CupsFixture* gCups = nullptr;

// The document handed over in one piece.
void printDocument(const QString& printer, const QString& title, const QByteArray& body,
                   krv::SchedulerConnection* connection = nullptr) {
    bool given = false;
    PrintDotMatrixDocument(
        printer, title,
        [&](QByteArrayView& piece) {
            piece = body;
            return !std::exchange(given, true);
        },
        connection);
}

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
    // A list's lines go in the workstation's code page, as the channel's text comes.
    p.WriteList({QStringLiteral("B"), QStringLiteral("Çİ")}, true);
    EXPECT_TRUE(p.EndDoc());
    EXPECT_EQ(p.Status(), TRAWPrinterStatus::rpsClosed);
    EXPECT_EQ(nextJob(), QByteArray("A\r\n\r\nB\r\n\xC7\xDD\r\n\f"));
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
    printDocument(QStringLiteral("Other"), QStringLiteral("t"), "Z");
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
    printDocument(QStringLiteral("Dot"), QStringLiteral("Uzun"), body);
    EXPECT_EQ(nextJob(), expected + "\f");
}

// A document whose pieces stop with an error half way (its message turned out damaged) is
// cancelled: nothing of it prints, and the next document is the only new job.
TEST_F(RawPrinter, DocumentFailingHalfWayIsCancelled) {
    const int before = gCups->JobCount(QStringLiteral("Other"));
    const QByteArray piece = QByteArray("BILET 123 456\r\n").repeated(10000);
    int given = 0;
    const auto failing = [&](QByteArrayView& next) {
        if (++given > 3)
            throw EZDecompressionError(QStringLiteral("RDPPlugin_Error_ContentDamaged"));
        next = piece;
        return true;
    };
    krv::SchedulerConnection connection;
    EXPECT_THROW(PrintDotMatrixDocument(QStringLiteral("Other"), QStringLiteral("Yarım"), failing,
                                        &connection),
                 EZDecompressionError);
    printDocument(QStringLiteral("Other"), QStringLiteral("Sonraki"), "Z", &connection);
    EXPECT_EQ(nextJob(QStringLiteral("Other")), QByteArray("Z\r\n\f"));
    EXPECT_EQ(gCups->JobCount(QStringLiteral("Other")), before + 1);
}

// A session's documents share one connection; when the scheduler has closed it meanwhile, the
// next document connects anew instead of failing.
TEST_F(RawPrinter, SharedConnectionOutlivesAClosedOne) {
    krv::SchedulerConnection connection;
    EXPECT_EQ(connection.FindPrinter(QStringLiteral("dot")), QStringLiteral("Dot"));
    http_t* first = connection.Get();
    ASSERT_NE(first, nullptr);
    printDocument(QStringLiteral("Dot"), QStringLiteral("1"), "A", &connection);
    EXPECT_EQ(nextJob(), QByteArray("A\r\n\f"));
    EXPECT_EQ(connection.Get(), first); // kept between documents

    ::shutdown(httpGetFd(first), SHUT_RDWR); // as the scheduler's idle time-out does
    EXPECT_EQ(connection.FindPrinter(QStringLiteral("DOT")), QStringLiteral("Dot"));
    printDocument(QStringLiteral("Dot"), QStringLiteral("2"), "B", &connection);
    EXPECT_EQ(nextJob(), QByteArray("B\r\n\f"));
    ::shutdown(httpGetFd(connection.Get()), SHUT_RDWR);
    printDocument(QStringLiteral("Dot"), QStringLiteral("3"), "C", &connection);
    EXPECT_EQ(nextJob(), QByteArray("C\r\n\f"));
}

// A session's connection finds printers without regard to case, as the whole list does.
TEST_F(RawPrinter, PrintersAreFoundOnASharedConnection) {
    krv::SchedulerConnection connection;
    for (const QString& name : krv::InstalledPrinters()) {
        EXPECT_EQ(connection.FindPrinter(name.toUpper()), name);
        EXPECT_EQ(connection.FindPrinter(name.toLower()), name);
    }
    EXPECT_EQ(connection.FindPrinter(QStringLiteral("Missing")), std::nullopt);
    EXPECT_EQ(connection.FindPrinter(QString()), std::nullopt);
}
