// The prepared-report reader and the barcode encoders.
#include "barcode.h"
#include "preparedreport.h"
#include "reportfixtures.h"
#include "reportrender.h"

#include <QPainter>
#include <QTemporaryDir>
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
        EXPECT_THROW(ReadPreparedReport(ReportFixture(name)), ReportError);
    }
    EXPECT_THROW(ReadPreparedReport(QByteArray()), ReportError);
    QByteArray gzip = ReportFixture("ticket.gz.fp3");
    gzip[gzip.size() / 2] = char(gzip[gzip.size() / 2] ^ 0x55);
    EXPECT_THROW(ReadPreparedReport(gzip), ReportError);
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
    for (qsizetype n = 0; n <= kMaxInflatedSize / block.size(); ++n) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.constData()));
        z.avail_in = uInt(block.size());
        ASSERT_EQ(deflate(&z, Z_NO_FLUSH), Z_OK);
    }
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    bomb.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    EXPECT_THROW(ReadPreparedReport(bomb), ReportError);
    // Uncompressed, the same cap holds.
    EXPECT_THROW(ReadPreparedReport("<preparedreport>" + QByteArray(kMaxInflatedSize, ' ')),
                 ReportError);
}

TEST(Barcode, Ean13AddsOrChecksTheCheckDigit) {
    const BarcodeSymbol s = EncodeEan13(QStringLiteral("590123412345"));
    EXPECT_EQ(s.humanText, QStringLiteral("5901234123457"));
    EXPECT_EQ(s.modules(), 95);
    EXPECT_EQ(EncodeEan13(QStringLiteral("5901234123457")).widths, s.widths);
    EXPECT_TRUE(EncodeEan13(QStringLiteral("5901234123450")).widths.empty());
    EXPECT_TRUE(EncodeEan13(QStringLiteral("59012341234")).widths.empty());
    EXPECT_TRUE(EncodeEan13(QStringLiteral("59012341234A")).widths.empty());
}

TEST(Barcode, Code128RefusesWhatItCannotCarry) {
    EXPECT_TRUE(EncodeCode128(QString()).widths.empty());
    EXPECT_TRUE(EncodeCode128(QStringLiteral("ÇAY")).widths.empty());
    EXPECT_TRUE(EncodeCode128(QStringLiteral("A\tB")).widths.empty());
    // Start, one symbol per character or digit pair, check symbol: 11 modules each; stop 13.
    EXPECT_EQ(EncodeCode128(QStringLiteral("AB")).modules(), 11 * 4 + 13);
    EXPECT_EQ(EncodeCode128(QStringLiteral("123456")).modules(), 11 * 5 + 13);
}

// Every value, drawn and read back by an independent barcode reader.
TEST(Barcode, DrawnSymbolsReadBack) {
    if (!HaveBarcodeReader())
        GTEST_SKIP() << "zbarimg is not installed";
    QTemporaryDir dir;
    const std::pair<bool, QString> cases[] = {
        {true, "PNR12345678"},     {true, "1234567890"},
        {true, "A1B22C333D4444E"}, {true, "x"},
        {true, "12345"},           {true, "Hello, World! ~{}"},
        {false, "5901234123457"},  {false, "4006381333931"},
        {false, "0012345678905"}};
    for (const auto& [code128, value] : cases) {
        SCOPED_TRACE(value.toStdString());
        const BarcodeSymbol s = code128 ? EncodeCode128(value) : EncodeEan13(value);
        ASSERT_FALSE(s.widths.empty());
        QImage image(s.modules() * 3 + 60, 120, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        DrawBarcode(painter, QRectF(30, 10, s.modules() * 3, 100), s, false, QString());
        painter.end();
        const QString file = dir.filePath(QStringLiteral("code.png"));
        ASSERT_TRUE(image.save(file));
        EXPECT_EQ(DecodeBarcodes(file), QStringList{value});
    }
}
