// bench_report [PAGES]: builds a prepared report of PAGES pages (default 500), each with 30
// data rows of four memos and a Code 128 barcode, zlib-compressed as the server may send it,
// and prints how long reading, laying out, drawing and exporting take and the peak memory.
#include "bench/support/benchsupport.h"
#include "platform/report/preparedreport.h"
#include "platform/report/reportexport.h"
#include "platform/report/reportrender.h"
#include "tools/support/tooloptions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <zlib.h>

namespace {

QByteArray syntheticReport(int pages) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><preparedreport><sourcepages>"
                     "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\">"
                     "<TfrxMasterData Name=\"Row\" Height=\"30\" Width=\"718\">";
    for (int m = 0; m < 4; ++m)
        xml += QStringLiteral("<TfrxMemoView Name=\"Memo%1\" Left=\"%2\" Top=\"2\" Width=\"120\" "
                              "Height=\"18\" Font.Height=\"-12\" Font.Name=\"DejaVu Sans\" "
                              "Frame.Typ=\"15\"/>")
                   .arg(m)
                   .arg(m * 125)
                   .toUtf8();
    xml += "<TfrxBarCodeView Name=\"Code\" Left=\"520\" Top=\"2\" Width=\"190\" Height=\"26\" "
           "BarType=\"bcCode128\" ShowText=\"False\"/></TfrxMasterData></TfrxReportPage>"
           "</sourcepages><previewpages>";
    for (int p = 0; p < pages; ++p) {
        xml += QStringLiteral("<page%1>").arg(p).toUtf8();
        for (int r = 0; r < 30; ++r) {
            const int n = p * 30 + r;
            xml += QStringLiteral("<b n=\"b1\" t=\"%1\"><m n=\"m2\" u=\"Yolcu %2\"/>"
                                  "<m n=\"m3\" u=\"Koltuk %3\"/><m n=\"m4\" u=\"%4,50 TL\"/>"
                                  "<m n=\"m5\" u=\"Sefer 1042\"/><m n=\"m6\" u=\"PNR%5\"/></b>")
                       .arg(r * 32)
                       .arg(n)
                       .arg(n % 46 + 1)
                       .arg(100 + n % 900)
                       .arg(10000000 + n)
                       .toUtf8();
        }
        xml += QStringLiteral("</page%1>").arg(p).toUtf8();
    }
    xml += "</previewpages></preparedreport>";
    QByteArray out(qsizetype(compressBound(uLong(xml.size()))), '\0');
    uLongf length = uLongf(out.size());
    compress(reinterpret_cast<Bytef*>(out.data()), &length,
             reinterpret_cast<const Bytef*>(xml.constData()), uLong(xml.size()));
    out.resize(qsizetype(length));
    std::printf("stream: %d pages, %.1f MB of XML, %.1f MB compressed\n", pages,
                double(xml.size()) / 1e6, double(out.size()) / 1e6);
    return out;
}

krvtool::Usage usage() {
    return krvtool::Usage{
        .program = QStringLiteral("bench_report"),
        .description = QStringLiteral(
            "Builds a prepared report of PAGES pages, each with 30 data rows of four memos and a "
            "Code 128 barcode, zlib-compressed as the server may send it, and prints how long "
            "reading, laying out, drawing and exporting take and the peak memory."),
        .operands = {{"PAGES", "the report's pages, 1 to 100000; default 500", true}},
        .exitStatuses = {{0, "the figures were printed"}}};
}

int run(int argc, char** argv, const krvtool::Arguments& arguments) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int pages = static_cast<int>(arguments.OperandInteger(0, 1, 100000, 500));
    const QByteArray stream = syntheticReport(pages);
    const long before = krvbench::PeakResidentKb();

    QElapsedTimer t;
    t.start();
    const krv::report::PreparedReport report = krv::report::ReadPreparedReport(stream);
    const double readMs = double(t.nsecsElapsed()) / 1e6;
    const long afterRead = krvbench::PeakResidentKb();

    t.restart();
    size_t objects = 0;
    for (int p = 0; p < int(report.pages.size()); ++p)
        objects += krv::report::PlacedObjects(report, p).size();
    const double layoutMs = double(t.nsecsElapsed()) / 1e6;

    const int drawn = std::min(pages, 20);
    t.restart();
    for (int p = 0; p < drawn; ++p)
        krv::report::RenderPageImage(report, p, 1.0);
    const double drawMs = double(t.nsecsElapsed()) / 1e6 / drawn;

    QTemporaryDir dir;
    t.restart();
    krv::report::ExportPdf(report, dir.filePath(QStringLiteral("out.pdf")), {});
    const double pdfMs = double(t.nsecsElapsed()) / 1e6;

    std::printf("read (inflate + XML + model): %.0f ms, %.2f ms per page\n", readMs,
                readMs / pages);
    std::printf("peak memory: %ld KiB before reading, %ld KiB after (%.1f KiB per page)\n", before,
                afterRead, double(afterRead - before) / pages);
    std::printf("layout of all %zu objects: %.0f ms\n", objects, layoutMs);
    std::printf("drawing one A4 page at 96 dpi: %.1f ms (mean of %d)\n", drawMs, drawn);
    std::printf("PDF export of all pages: %.0f ms, %.1f ms per page\n", pdfMs, pdfMs / pages);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return krvtool::Run(
        usage(), krvtool::CommandLineWords(argc, argv),
        [&](const krvtool::Arguments& arguments) { return run(argc, argv, arguments); });
}
