// Fixture pages drawn offscreen: text, frame, line, shape, picture and barcodes land where the
// template puts them. The PNGs stay in the build's artefacts folder for people to look at.
#include "platform/report/preparedreport.h"
#include "platform/report/reportrender.h"
#include "tests/report/reportfixtures.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace krv::report;

namespace {

constexpr double kZoom = 2.0;
const double kOrigin = 5 * kUnitsPerMm; // the fixture's margins

// A template point on page 0, in image pixels.
QPoint at(double x, double y) {
    return QPoint(int((kOrigin + x) * kZoom), int((kOrigin + y) * kZoom));
}

bool dark(QRgb c) {
    return qGray(c) < 100;
}

int darkPixels(const QImage& image, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += dark(image.pixel(x, y));
    return n;
}

} // namespace

TEST(ReportScreenshot, FixturePageShowsItsObjects) {
    const PreparedReport report = ReadPreparedReport(ReportFixture("ticket.fp3"));
    const QImage page = RenderPageImage(report, 0, kZoom);
    ASSERT_EQ(page.size(), QSize(int(std::ceil(100 * kUnitsPerMm * kZoom)),
                                 int(std::ceil(80 * kUnitsPerMm * kZoom))));
    QDir().mkpath(QStringLiteral(KRV_ARTIFACT_DIR));
    const QString png = QStringLiteral(KRV_ARTIFACT_DIR "/report-ticket-page1.png");
    ASSERT_TRUE(page.save(png));

    // Outside the printable area and between objects: paper white.
    EXPECT_EQ(page.pixel(3, 3), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(at(100, 64)), qRgb(255, 255, 255));
    // The title's frame, 2 units wide, on all four sides.
    EXPECT_TRUE(dark(page.pixel(at(100, 0))));
    EXPECT_TRUE(dark(page.pixel(at(100, 40))));
    EXPECT_TRUE(dark(page.pixel(at(0, 20))));
    EXPECT_TRUE(dark(page.pixel(at(340, 20))));
    // The title's text, centred in its frame, and nothing of it near the frame's corners.
    EXPECT_GT(darkPixels(page, QRect(at(100, 10), at(240, 30))), 200);
    EXPECT_EQ(darkPixels(page, QRect(at(4, 4), at(40, 36))), 0);
    // The picture (blue, kept square and centred) and the red shape.
    EXPECT_EQ(page.pixel(at(10, 50)), qRgb(0, 0, 255));
    EXPECT_EQ(page.pixel(at(270, 105)), qRgb(255, 0, 0));
    // The vertical line of the data band.
    EXPECT_TRUE(dark(page.pixel(at(210, 110))));
    EXPECT_FALSE(dark(page.pixel(at(205, 110))));
    // Bars, not text: the barcode's middle row alternates dark and light many times.
    int changes = 0;
    for (double x = 0; x < 199; x += 0.5)
        changes += dark(page.pixel(at(x, 119))) != dark(page.pixel(at(x + 0.5, 119)));
    EXPECT_GT(changes, 40);

    if (HaveBarcodeReader()) {
        EXPECT_EQ(DecodeBarcodes(png), QStringList({"5901234123457", "PNR12345678"}));
    }
}

// Barcodes of many kinds side by side, listed by the page or printed as the template has them:
// every one zbar knows reads back from the one page.
TEST(ReportScreenshot, PageOfBarcodesReadsBack) {
    const PreparedReport report = ReadPreparedReport(ReportFixture("barcodes.fp3"));
    QDir().mkpath(QStringLiteral(KRV_ARTIFACT_DIR));
    const QString png = QStringLiteral(KRV_ARTIFACT_DIR "/report-barcodes.png");
    ASSERT_TRUE(RenderPageImage(report, 0, kZoom).save(png));
    if (!HaveBarcodeReader())
        GTEST_SKIP() << "zbarimg is not installed";
    EXPECT_EQ(DecodeBarcodes(png),
              QStringList({"0012345000065", "0112345678901231", "12345670", "12345670",
                           "5901234123457", "A40156+B", "ABC-12", "Bilet 42", "PNR12345678",
                           "https://example.com/bilet?pnr=PNR12345678"}));
}
