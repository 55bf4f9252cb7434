// The engine: load, the modal preview as a user drives it, save as received, print checks.
#include "platform/report/reportengine.h"
#include "platform/report/reportpreview.h"
#include "tests/report/reportfixtures.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace krv::report;

namespace {

// Runs `check` on the preview once it is shown, then closes it.
void whenPreviewShows(std::function<void(ReportPreview&)> check) {
    // Call this before ShowPreparedReport, which blocks: the zero timer fires only once the modal
    // event loop runs. The check is captured by copy because this function has returned by then.
    QTimer::singleShot(0, [check] {
        auto* preview = qobject_cast<ReportPreview*>(QApplication::activeModalWidget());
        // A failed ASSERT leaves only this lambda, not the test. The check is then skipped, which
        // the callers notice by their `shown` flag.
        ASSERT_NE(preview, nullptr);
        check(*preview);
        // Closing ends the modal loop and lets ShowPreparedReport return. A failed ASSERT inside
        // the check returns only from the check, so this line is still reached.
        preview->close();
    });
}

} // namespace

TEST(ReportEngine, PreviewIsModalStartsAtZoomOneAndFindsText) {
    ReportEngine engine;
    QByteArray stream = ReportFixture("ticket.gz.fp3");
    // The buffer refers to the byte array and does not copy it, so `stream` has to outlive it.
    QBuffer buffer(&stream);
    buffer.open(QIODevice::ReadOnly);
    engine.LoadPreparedReport(buffer);
    // Proves that the check ran at all. Capturing it by reference is fine because the check runs
    // while ShowPreparedReport is still blocking.
    bool shown = false;
    whenPreviewShows([&](ReportPreview& p) {
        shown = true;
        EXPECT_EQ(p.zoom(), 1.0);
        EXPECT_EQ(p.pageCount(), 2);
        // Child widgets are found by object name, so these names must stay the same in the
        // preview.
        EXPECT_EQ(p.findChild<QListView*>("navigator")->model()->rowCount(), 2);
        EXPECT_EQ(p.findChild<QLabel*>("printerLabel")->text(), QStringLiteral("Default"));
        // Saving an image does not create missing directories, so the directory is made first.
        QDir().mkpath(QStringLiteral(KRV_ARTIFACT_DIR));
        p.resize(1000, 760);
        EXPECT_TRUE(p.grab().save(QStringLiteral(KRV_ARTIFACT_DIR "/report-preview.png")));
        // Lower-case "mehmet" must match "Mehmet" on the second page, so the search ignores case.
        EXPECT_TRUE(p.findNext(QStringLiteral("mehmet")));
        EXPECT_EQ(p.currentPage(), 1);
        // The same text again searches on from the last match and does not wrap round, so it finds
        // nothing more.
        EXPECT_FALSE(p.findNext(QStringLiteral("mehmet")));
        // A new text is not bound to the last match: "Yolcu" is on both pages, and the one on page
        // 0 is found although page 1 was current.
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
    // The refused stream must not disturb what is loaded: the two pages stay, and the save below
    // still writes the earlier stream.
    EXPECT_THROW(engine.LoadPreparedReport(ReportFixture("notxml.fp3")), krv::Error);
    ASSERT_EQ(engine.report().pages.size(), 2u);
    engine.SaveToFile(dir.filePath("saved.fp3"));
    QFile saved(dir.filePath("saved.fp3"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The saved bytes equal the compressed input, so the report is not written anew from its
    // parsed form.
    EXPECT_EQ(saved.readAll(), stream);

    engine.printOptions().printer = QStringLiteral("Kasa");
    engine.printOptions().copies = 3;
    // Clear drops the report and the print options together: the printer name is replaced and the
    // 3 copies go back to 1.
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
    // With the dialog on, Print could wait for a user who is not there.
    engine.printOptions().showDialog = false;
    try {
        engine.Print();
        FAIL() << "printed on a printer that is not installed";
    } catch (const krv::Error& e) {
        EXPECT_EQ(e.code(), krv::ErrorCode::Report);
        // The user's text names the printer; the reason is kept apart in the detail.
        EXPECT_EQ(e.text(),
                  QString::fromUtf8("Rapor \"NoSuchPrinter-4711\" yazıcısında yazdırılamadı."));
        EXPECT_TRUE(e.detail().contains(QStringLiteral("not installed")));
    }
}

// A report far taller than Qt lets a widget be (about 16.7 million pixels) shows every page: the
// last one is reached and drawn.
TEST(ReportEngine, PreviewReachesTheLastPageOfAVeryLongReport) {
    // The thousand pages are empty elements that share one template page 5000 mm tall, so the
    // stream stays small while the column becomes huge.
    QByteArray pages;
    for (int page = 0; page < 1000; ++page)
        pages += "<page" + QByteArray::number(page) + "/>";
    ReportEngine engine;
    engine.LoadPreparedReport("<preparedreport><sourcepages><TfrxReportPage Name=\"P\" "
                              "PaperWidth=\"100\" PaperHeight=\"5000\"/></sourcepages>"
                              "<previewpages>" +
                              pages + "</previewpages></preparedreport>");
    bool shown = false;
    whenPreviewShows([&](ReportPreview& p) {
        shown = true;
        ASSERT_EQ(p.pageCount(), 1000);
        // Pages count from 0, so 999 is the last. Its top lies near 999 * 18 900, about 18.9
        // million pixels, beyond the widget limit and above the 18 million tested below.
        p.showPage(999);
        EXPECT_EQ(p.currentPage(), 999);
        auto* area = p.findChild<QAbstractScrollArea*>(QStringLiteral("pagesArea"));
        ASSERT_NE(area, nullptr);
        // The column is 1000 pages of about 18 900 pixels; the bar goes that far.
        EXPECT_GT(area->verticalScrollBar()->value(), 18000000);
        // Grabbing paints the window, so the last page is really drawn at this scroll position.
        EXPECT_FALSE(p.grab().isNull());
    });
    engine.ShowPreparedReport();
    EXPECT_TRUE(shown);
}
