// The engine: load, the modal preview as a user drives it, save as received, print checks.
#include "reportengine.h"
#include "reportfixtures.h"
#include "reportpreview.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace krv::report;

namespace {

// Runs `check` on the preview once it is shown, then closes it.
void whenPreviewShows(std::function<void(ReportPreview&)> check) {
    QTimer::singleShot(0, [check] {
        auto* preview = qobject_cast<ReportPreview*>(QApplication::activeModalWidget());
        ASSERT_NE(preview, nullptr);
        check(*preview);
        preview->close();
    });
}

} // namespace

TEST(ReportEngine, PreviewIsModalStartsAtZoomOneAndFindsText) {
    ReportEngine engine;
    QByteArray stream = ReportFixture("ticket.gz.fp3");
    QBuffer buffer(&stream);
    buffer.open(QIODevice::ReadOnly);
    engine.LoadPreparedReport(buffer);
    bool shown = false;
    whenPreviewShows([&](ReportPreview& p) {
        shown = true;
        EXPECT_EQ(p.zoom(), 1.0);
        EXPECT_EQ(p.pageCount(), 2);
        EXPECT_EQ(p.findChild<QListWidget*>("navigator")->count(), 2);
        EXPECT_EQ(p.findChild<QLabel*>("printerLabel")->text(), QStringLiteral("Default"));
        QDir().mkpath(QStringLiteral(KRV_ARTIFACT_DIR));
        p.resize(1000, 760);
        EXPECT_TRUE(p.grab().save(QStringLiteral(KRV_ARTIFACT_DIR "/report-preview.png")));
        EXPECT_TRUE(p.findNext(QStringLiteral("mehmet")));
        EXPECT_EQ(p.currentPage(), 1);
        EXPECT_FALSE(p.findNext(QStringLiteral("mehmet")));
        EXPECT_TRUE(p.findNext(QStringLiteral("Yolcu")));
        EXPECT_EQ(p.currentPage(), 0);
        p.setZoom(2.0);
        EXPECT_EQ(p.zoom(), 2.0);
    });
    engine.ShowPreparedReport();
    EXPECT_TRUE(shown);
}

TEST(ReportEngine, SavesTheStreamAsReceivedAndKeepsTheDocumentOnAFailedLoad) {
    QTemporaryDir dir;
    ReportEngine engine;
    const QByteArray stream = ReportFixture("ticket.zlib.fp3");
    engine.LoadPreparedReport(stream);
    EXPECT_THROW(engine.LoadPreparedReport(ReportFixture("notxml.fp3")), krv::Error);
    ASSERT_EQ(engine.report().pages.size(), 2u);
    engine.SaveToFile(dir.filePath("saved.fp3"));
    QFile saved(dir.filePath("saved.fp3"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), stream);

    engine.printOptions().printer = QStringLiteral("Kasa");
    engine.printOptions().copies = 3;
    engine.Clear();
    EXPECT_TRUE(engine.report().empty());
    EXPECT_EQ(engine.printOptions().printer, QStringLiteral("Varsayılan"));
    EXPECT_EQ(engine.printOptions().copies, 1);
}

TEST(ReportEngine, PrintRefusesAPrinterThatIsNotInstalled) {
    ReportEngine engine;
    EXPECT_THROW(engine.Print(), krv::Error); // nothing loaded
    engine.LoadPreparedReport(ReportFixture("ticket.fp3"));
    engine.printOptions().printer = QStringLiteral("NoSuchPrinter-4711");
    engine.printOptions().showDialog = false;
    try {
        engine.Print();
        FAIL() << "printed on a printer that is not installed";
    } catch (const krv::Error& e) {
        EXPECT_EQ(e.code(), krv::ErrorCode::Report);
        EXPECT_EQ(e.text(),
                  QString::fromUtf8("Rapor \"NoSuchPrinter-4711\" yazıcısında yazdırılamadı."));
        EXPECT_TRUE(e.detail().contains(QStringLiteral("not installed")));
    }
}
