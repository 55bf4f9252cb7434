// bench_report_preview [PAGES]: how long a prepared report of PAGES pages (default 99 999, each
// with the ticket fixture's bands and a few memos, as a long cash-book report has) takes from
// the received stream to its preview's first page on the screen: reading it, then the preview
// opened and its first page drawn. Ends with the figures as a key=value line.
#include "bench/support/benchsupport.h"
#include "platform/report/preparedreport.h"
#include "platform/report/reportengine.h"
#include "platform/report/reportpreview.h"
#include "tools/support/tooloptions.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>

namespace {

// The ticket fixture's template with `pages` pages of five bands and eight memos each.
QByteArray longReport(int pages, int titleBytes) {
    QFile fixture(QStringLiteral(KRV_SOURCE_DIR "/tests/report/fixtures/ticket.fp3"));
    if (!fixture.open(QIODevice::ReadOnly))
        return QByteArray();
    return krvbench::TicketReport(fixture.readAll(), pages,
                                  QByteArray("KASA RAPORU ").leftJustified(titleBytes, 'X'));
}

// Ends the wait once the pages area (its viewport, or what it scrolls) has been painted, after
// the paint.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* area) : area_(area) {}
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!painted && event->type() == QEvent::Paint &&
            (watched == area_ || watched->parent() == area_))
            QTimer::singleShot(0, this, [this] { painted = true; });
        return false;
    }

private:
    QWidget* area_;
};

krvtool::Usage usage() {
    return krvtool::Usage{
        .program = QStringLiteral("bench_report_preview"),
        .description = QStringLiteral(
            "How long a prepared report of PAGES pages takes from the received stream to its "
            "preview's first page on the screen (offscreen): reading it, and the preview opened "
            "with its first page drawn."),
        .options = {{"--title", "BYTES",
                     "the length of each page's title, 11 to 10000 (a longer one makes the "
                     "stream larger: 330 makes 99 999 pages the reader's largest, 64 MiB); "
                     "default 11"}},
        .operands = {{"PAGES", "the report's pages, 1 to 100000; default 99999", true}},
        .exitStatuses = {{0, "the figures were printed"}, {1, "the report could not be read"}}};
}

int run(int argc, char** argv, const krvtool::Arguments& arguments) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int pages = static_cast<int>(arguments.OperandInteger(0, 1, 100000, 99999));
    const int title = static_cast<int>(arguments.Integer(QStringLiteral("--title"), 11, 10000, 11));
    const QByteArray stream = longReport(pages, title);
    std::printf("stream: %d pages, %.1f MB of XML\n", pages, double(stream.size()) / 1e6);

    krv::report::ReportEngine engine;
    QElapsedTimer t;
    t.start();
    try {
        engine.LoadPreparedReport(stream);
    } catch (const krv::Error& e) {
        std::fprintf(stderr, "bench: %s\n", e.detail().toLocal8Bit().constData());
        return 1;
    }
    const double readMs = double(t.nsecsElapsed()) / 1e6;

    t.restart();
    krv::report::ReportPreview preview(engine);
    const double openMs = double(t.nsecsElapsed()) / 1e6;
    FirstPaint first(
        preview.findChild<QAbstractScrollArea*>(QStringLiteral("pagesArea"))->viewport());
    app.installEventFilter(&first);
    preview.show();
    while (!first.painted)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double firstPageMs = double(t.nsecsElapsed()) / 1e6;
    app.removeEventFilter(&first);

    std::printf("read: %.0f ms; preview built: %.0f ms; first page drawn: %.0f ms after the "
                "preview began; %.0f ms from the stream to the first page\n",
                readMs, openMs, firstPageMs, readMs + firstPageMs);
    std::printf("peak memory: %.1f MB\n", krvbench::PeakResidentKb() / 1024.0);
    std::printf("report_pages=%d report_read_ms=%.0f preview_first_page_ms=%.0f "
                "stream_to_first_page_ms=%.0f peak_rss_mb=%.1f\n",
                pages, readMs, firstPageMs, readMs + firstPageMs,
                krvbench::PeakResidentKb() / 1024.0);
    preview.close();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return krvtool::Run(
        usage(), krvtool::CommandLineWords(argc, argv),
        [&](const krvtool::Arguments& arguments) { return run(argc, argv, arguments); });
}
