// The prepared-report reader.
#include "platform/report/preparedreport.h"
#include "platform/report/reportrender.h"
#include "tests/report/reportfixtures.h"

#include <QImageReader>
#include <cstring>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace krv::report;

namespace {

QStringList pageTexts(const PreparedReport& r, int page) {
    QStringList out;
    for (const PlacedObject& po : PlacedObjects(r, page))
        out << po.object->name + QLatin1Char('=') + po.text;
    return out;
}

} // namespace

class ReaderEncodings : public ::testing::TestWithParam<const char*> {};

TEST_P(ReaderEncodings, ReadsPagesBandsAndObjectsByShortAndFullNames) {
    const PreparedReport r = ReadPreparedReport(ReportFixture(GetParam()));
    ASSERT_EQ(r.pages.size(), 2u);
    ASSERT_EQ(r.templatePages.size(), 1u);
    EXPECT_DOUBLE_EQ(r.templatePages[0].paperMm.width(), 100);
    EXPECT_NEAR(r.pageSize(0).height(), 80 * kUnitsPerMm, 1e-9);
    EXPECT_NEAR(r.pageOrigin(0).x(), 5 * kUnitsPerMm, 1e-9);

    // The title lists its memo, so the unlisted static memo is not printed; the footer's
    // barcode is not listed and prints as the template has it; the unknown gadget is skipped.
    EXPECT_EQ(pageTexts(r, 0),
              QStringList({"Memo1=SEFER BİLETİ", "Picture1=", "Memo2=Yolcu: Ayşe Yılmaz",
                           "BarCode1=PNR12345678", "Line1=", "Shape1=", "BarCode2=590123412345",
                           "Memo3=1"}));
    // Unknown references (an object index used as a band, an index past the end, a name that
    // is not there) are skipped.
    EXPECT_EQ(pageTexts(r, 1), QStringList({"Memo2=Yolcu: Mehmet Öz", "BarCode1=TR-0042", "Line1=",
                                            "Shape1=", "BarCode2=590123412345", "Memo3=2"}));

    const PlacedObject title = PlacedObjects(r, 0)[0];
    EXPECT_NEAR(title.rect.top(), 5 * kUnitsPerMm, 1e-6);
    EXPECT_DOUBLE_EQ(title.object->font.pointSize, 18.0); // height -24 at 96 per inch
    EXPECT_TRUE(title.object->font.bold);
    EXPECT_EQ(title.object->hAlign, HAlign::Center);
    EXPECT_TRUE(title.object->frame.left && title.object->frame.bottom);
    const PlacedObject barcode = PlacedObjects(r, 0)[3];
    EXPECT_NEAR(barcode.rect.top(), 5 * kUnitsPerMm + 70 + 24, 1e-6);
    EXPECT_EQ(barcode.object->barcode, BarcodeKind::Code128);
    EXPECT_EQ(PlacedObjects(r, 0)[5].object->fill, QColor(255, 0, 0));
    EXPECT_EQ(PlacedObjects(r, 0)[1].object->picture.size(), QSize(4, 4));
}

INSTANTIATE_TEST_SUITE_P(PlainZlibGzip, ReaderEncodings,
                         ::testing::Values("ticket.fp3", "ticket.zlib.fp3", "ticket.gz.fp3"));

TEST(Reader, PagesMayComeBeforeTheTemplate) {
    const QByteArray original = ReportFixture("ticket.fp3");
    const qsizetype from = original.indexOf("<previewpages>");
    const qsizetype to = original.indexOf("</previewpages>") + qsizetype(strlen("</previewpages>"));
    QByteArray reordered = original;
    reordered.remove(from, to - from);
    reordered.insert(reordered.indexOf("<sourcepages>"), original.mid(from, to - from));
    const PreparedReport a = ReadPreparedReport(original);
    const PreparedReport b = ReadPreparedReport(reordered);
    ASSERT_EQ(b.pages.size(), 2u);
    EXPECT_EQ(pageTexts(b, 0), pageTexts(a, 0));
    EXPECT_EQ(pageTexts(b, 1), pageTexts(a, 1));
}

TEST(Reader, RefusesWhatIsNoPreparedReport) {
    for (const char* name : {"notxml.fp3", "wrongroot.fp3", "truncated.zlib.fp3"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(ReadPreparedReport(ReportFixture(name)), krv::Error);
    }
    EXPECT_THROW(ReadPreparedReport(QByteArray()), krv::Error);
    QByteArray gzip = ReportFixture("ticket.gz.fp3");
    gzip[gzip.size() / 2] = char(gzip[gzip.size() / 2] ^ 0x55);
    EXPECT_THROW(ReadPreparedReport(gzip), krv::Error);
    // The user reads that the report cannot be read; the reader's words are the detail.
    try {
        ReadPreparedReport(ReportFixture("wrongroot.fp3"));
        FAIL() << "read";
    } catch (const krv::Error& e) {
        EXPECT_EQ(e.code(), krv::ErrorCode::Report);
        EXPECT_EQ(e.text(), QString::fromUtf8("Gelen rapor belgesi okunamadı."));
        EXPECT_TRUE(e.detail().startsWith(QStringLiteral("The stream is not a prepared report")));
    }
}

TEST(Reader, SkipsWhatItDoesNotKnowAndStillShowsThePages) {
    const PreparedReport r = ReadPreparedReport(ReportFixture("unknown.fp3"));
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_TRUE(PlacedObjects(r, 0).empty());
    EXPECT_FALSE(RenderPageImage(r, 0, 0.25).isNull()); // an empty A4 page
}

TEST(Reader, CapsTheTextSize) {
    // A small zlib stream that inflates past the cap is refused, not held in memory.
    const QByteArray block(1 << 20, ' ');
    QByteArray bomb(1 << 20, '\0');
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 9), Z_OK);
    z.next_out = reinterpret_cast<Bytef*>(bomb.data());
    z.avail_out = uInt(bomb.size());
    for (qsizetype n = 0; n <= kMaxReportTextSize / block.size(); ++n) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.constData()));
        z.avail_in = uInt(block.size());
        ASSERT_EQ(deflate(&z, Z_NO_FLUSH), Z_OK);
    }
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    bomb.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    EXPECT_THROW(ReadPreparedReport(bomb), krv::Error);
    // Uncompressed, the same cap holds.
    EXPECT_THROW(ReadPreparedReport("<preparedreport>" + QByteArray(kMaxReportTextSize, ' ')),
                 krv::Error);
}

// Nesting and the count of elements are bounded as the XML is read, skipped elements included,
// with the bound in the detail; a report of ordinary shape at the edges still reads.
TEST(Reader, BoundsNestingAndElements) {
    const QByteArray head = "<preparedreport><previewpages><page0><b n=\"b1\" t=\"0\">";
    const auto nested = [&](int levels) {
        return head + QByteArray("<x>").repeated(levels - 4) +
               QByteArray("</x>").repeated(levels - 4) +
               "</b></page0></previewpages></preparedreport>";
    };
    // Elements the reader skips, beside one page.
    const auto elements = [](int count) {
        return "<preparedreport><previewpages>" + QByteArray("<x/>").repeated(count - 3) +
               "<page0/></previewpages></preparedreport>";
    };
    EXPECT_EQ(ReadPreparedReport(nested(kMaxDepth)).pages.size(), 1u);
    EXPECT_EQ(ReadPreparedReport(elements(kMaxElements)).pages.size(), 1u);
    const struct {
        const char* what;
        QByteArray stream;
        QString detail;
    } refused[] = {
        {"one level too deep", nested(kMaxDepth + 1),
         QStringLiteral("The prepared report is nested deeper than 32 levels")},
        // Never closed, as a small stream nested millions deep is.
        {"deep and never closed", head + QByteArray("<x>").repeated(1000000),
         QStringLiteral("The prepared report is nested deeper than 32 levels")},
        {"one element too many", elements(kMaxElements + 1),
         QStringLiteral("The prepared report has more than 2000000 elements")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        try {
            ReadPreparedReport(c.stream);
            ADD_FAILURE() << "read";
        } catch (const krv::Error& e) {
            EXPECT_EQ(e.detail(), c.detail);
        }
    }
}

// A picture over Qt's image size limit is left out with a line of ours that gives its size.
TEST(Reader, APictureOverTheImageSizeLimitIsLoggedWithItsSize) {
    // A PNG header of 30000 x 30000 pixels: its size is read, its pixels never are.
    QByteArray ihdr("IHDR");
    for (quint32 v : {30000u, 30000u})
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr.append(char(v >> shift));
    ihdr.append(QByteArray::fromHex("0802000000"));
    QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d") + ihdr;
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(ihdr.constData()), 17));
    for (int shift = 24; shift >= 0; shift -= 8)
        png.append(char(crc >> shift));
    // An empty image data chunk and the end.
    png += QByteArray::fromHex("000000004944415435af061e0000000049454e44ae426082");
    const QByteArray stream =
        "<preparedreport><sourcepages><TfrxReportPage Name=\"P\"><TfrxMasterData Name=\"B\" "
        "Height=\"50\"><TfrxPictureView Name=\"Pic\" Width=\"40\" Height=\"40\" "
        "Picture.PropData=\"" +
        png.toHex().toUpper() +
        "\"/></TfrxMasterData></TfrxReportPage></sourcepages>"
        "<previewpages><page0><b n=\"B\" t=\"0\"/></page0></previewpages>"
        "</preparedreport>";
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext& context, const QString& text) {
            logged << QStringLiteral("%1: %2").arg(QLatin1String(context.category), text);
        });
    const PreparedReport r = ReadPreparedReport(stream);
    qInstallMessageHandler(previous);
    ASSERT_EQ(r.objects.size(), 1u);
    EXPECT_TRUE(r.objects[0].picture.isNull());
    EXPECT_TRUE(
        logged.contains(QStringLiteral("krv.report: a picture of 30000 x 30000 pixels is over "
                                       "the image size limit (%1 MB) and is left out")
                            .arg(QImageReader::allocationLimit())))
        << logged.join(u'|').toStdString();
}
