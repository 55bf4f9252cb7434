// Barcodes of prepared reports: each kind of the linear and the 2D object on a page drawn at
// print resolution and read back by independent readers (zbarimg, and ZXingReader for the 2D
// symbologies zbar does not know); what cannot be drawn shows as a framed box with its value.
#include "platform/report/preparedreport.h"
#include "platform/report/reportrender.h"
#include "tests/report/reportfixtures.h"

#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace krv::report;

namespace {

constexpr double kPrintZoom = 300.0 / kUnitsPerInch; // a 300 dpi printer
const double kMargin = 10 * kUnitsPerMm;

enum class Reader { Zbar, Zxing, Bars, Box };

// One barcode object alone on a page.
struct Symbology {
    const char* barType;
    const char* value;
    Reader reader;
    const char* read; // what the reader gives back
    const char* settings = "";
    bool twoD = false;
};

void PrintTo(const Symbology& s, std::ostream* os) {
    *os << s.barType << " \"" << s.value << "\" " << s.settings;
}

QString attribute(const QString& value) {
    return value.toHtmlEscaped().replace(QLatin1String("\n"), QLatin1String("&#10;"));
}

QSizeF objectSize(const Symbology& s) {
    const bool turned = QByteArray(s.settings).contains("Rotation=\"90\"") ||
                        QByteArray(s.settings).contains("Rotation=\"270\"");
    const QSizeF size = s.twoD ? QSizeF(150, 150) : QSizeF(300, 80);
    return turned ? size.transposed() : size;
}

// The template's object carries an expression; the page lists the printed value.
QByteArray preparedReport(const Symbology& s, QSizeF size = {}) {
    if (size.isEmpty())
        size = objectSize(s);
    return QStringLiteral(
               "<preparedreport><sourcepages>"
               "<TfrxReportPage Name=\"Page1\" PaperWidth=\"120\" PaperHeight=\"120\" "
               "LeftMargin=\"10\" TopMargin=\"10\" RightMargin=\"10\" BottomMargin=\"10\">"
               "<TfrxMasterData Name=\"Data\" Height=\"320\">"
               "<%1 Name=\"Code\" Left=\"0\" Top=\"0\" Width=\"%2\" Height=\"%3\" BarType=\"%4\" "
               "Font.Name=\"DejaVu Sans\" Text=\"[Value]\" %5/>"
               "</TfrxMasterData></TfrxReportPage></sourcepages><previewpages>"
               "<page0><b n=\"Data\" t=\"0\"><m n=\"Code\" u=\"%6\"/></b></page0>"
               "</previewpages></preparedreport>")
        .arg(s.twoD ? "TfrxBarcode2DView" : "TfrxBarCodeView")
        .arg(size.width())
        .arg(size.height())
        .arg(s.barType, s.settings, attribute(QString::fromUtf8(s.value)))
        .toUtf8();
}

// The object's rectangle in the page image.
QRect objectPixels(QSizeF size, double zoom) {
    return QRectF(kMargin * zoom, kMargin * zoom, size.width() * zoom, size.height() * zoom)
        .toAlignedRect()
        .adjusted(0, 0, -1, -1);
}

bool dark(QRgb c) {
    return qGray(c) < 128;
}

int changesAlong(const QImage& image, QPoint from, QPoint step, int count) {
    int changes = 0;
    for (int k = 1; k < count; ++k)
        changes += dark(image.pixel(from + step * k)) != dark(image.pixel(from + step * (k - 1)));
    return changes;
}

// A frame all round the rectangle: a dark line close to each edge, at every point along it.
bool framed(const QImage& image, const QRect& r) {
    const auto line = [&](QPoint from, QPoint along, QPoint inwards, int length) {
        for (int k = 0; k < length; ++k) {
            bool found = false;
            for (int d = 0; d < 4 && !found; ++d)
                found = dark(image.pixel(from + along * k + inwards * d));
            if (!found)
                return false;
        }
        return true;
    };
    return line(r.topLeft(), {1, 0}, {0, 1}, r.width()) &&
           line(r.bottomLeft(), {1, 0}, {0, -1}, r.width()) &&
           line(r.topLeft(), {0, 1}, {1, 0}, r.height()) &&
           line(r.topRight(), {0, 1}, {-1, 0}, r.height());
}

class Barcodes : public ::testing::TestWithParam<Symbology> {
protected:
    static void SetUpTestSuite() { QDir().mkpath(QStringLiteral(KRV_ARTIFACTS_DIR "/barcodes")); }
    QString artifact(const Symbology& s) const {
        QString name = QString::fromLatin1(s.barType) + QLatin1Char('-') +
                       QString::fromUtf8(s.value).left(32) + QLatin1Char('-') +
                       QString::fromLatin1(s.settings);
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
        return QStringLiteral(KRV_ARTIFACTS_DIR "/barcodes/") + name + QStringLiteral(".png");
    }
};

} // namespace

TEST_P(Barcodes, DrawnAtPrintResolutionAndReadBack) {
    const Symbology& s = GetParam();
    const PreparedReport report = ReadPreparedReport(preparedReport(s));
    ASSERT_EQ(report.pages.size(), 1u);
    const QImage page = RenderPageImage(report, 0, kPrintZoom);
    const QRect r = objectPixels(objectSize(s), kPrintZoom);
    // The readers get the object with the page's white around it as its quiet zone.
    const int quiet = int(5 * kUnitsPerMm * kPrintZoom);
    const QString png = artifact(s);
    ASSERT_TRUE(page.copy(r.adjusted(-quiet, -quiet, quiet, quiet)).save(png));
    const bool turned = r.height() > r.width() && !s.twoD;

    switch (s.reader) {
    case Reader::Zbar:
        if (!HaveBarcodeReader())
            GTEST_SKIP() << "zbarimg is not installed";
        EXPECT_EQ(DecodeBarcodes(png), QStringList{QString::fromUtf8(s.read)});
        break;
    case Reader::Zxing:
        if (!HaveZxingReader())
            GTEST_SKIP() << "ZXingReader is not installed";
        EXPECT_EQ(DecodeBarcodesWithZxing(png), QStringList{QString::fromUtf8(s.read)});
        break;
    case Reader::Bars: {
        // No reader knows the kind: bars, not the box, across the middle of the object.
        EXPECT_FALSE(framed(page, r));
        const QPoint middle =
            turned ? QPoint(r.center().x(), r.top()) : QPoint(r.left(), r.center().y());
        EXPECT_GT(changesAlong(page, middle, turned ? QPoint(0, 1) : QPoint(1, 0),
                               turned ? r.height() : r.width()),
                  10);
        break;
    }
    case Reader::Box:
        EXPECT_TRUE(framed(page, r));
        if (HaveBarcodeReader()) {
            EXPECT_EQ(DecodeBarcodes(png), QStringList());
        }
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Barcodes,
    ::testing::Values(
        // Code 128 in every code set, and values that switch between them.
        Symbology{"bcCode128", "PNR12345678", Reader::Zbar, "PNR12345678"},
        Symbology{"bcCode128", "1234567890", Reader::Zbar, "1234567890"},
        Symbology{"bcCode128", "A1B22C333D4444E", Reader::Zbar, "A1B22C333D4444E"},
        Symbology{"bcCode128", "x", Reader::Zbar, "x"},
        Symbology{"bcCode128", "Hello, World! ~{}", Reader::Zbar, "Hello, World! ~{}"},
        // Latin-1 letters through code 128's shift to the upper half, which zbar does not read.
        Symbology{"bcCode128", "ÇAY", Reader::Zxing, "ÇAY"},
        Symbology{"bcCode128A", "SEFER 1042", Reader::Zbar, "SEFER 1042"},
        Symbology{"bcCode128B", "bilet-42", Reader::Zbar, "bilet-42"},
        Symbology{"bcCode128C", "20240917", Reader::Zbar, "20240917"},
        Symbology{"bcCodeEAN128", "(01)12345678901231(10)AB12", Reader::Zbar,
                  "011234567890123110AB12"},
        Symbology{"bcCodeEAN128C", "[01]12345678901231", Reader::Zbar, "0112345678901231"},
        // Code 39 and Code 93; the check character is added unless the object says not.
        Symbology{"bcCode39", "ABC-12", Reader::Zbar, "ABC-12T"},
        Symbology{"bcCode39", "ABC-12", Reader::Zbar, "ABC-12", "CalcCheckSum=\"False\""},
        // zbar gives the shifted characters of full ASCII as they are.
        Symbology{"bcCode39Extended", "Bilet-42", Reader::Zbar, "B+I+L+E+T-42",
                  "CalcCheckSum=\"False\""},
        Symbology{"bcCode93", "CODE 93", Reader::Zbar, "CODE 93"},
        Symbology{"bcCode93Extended", "Bilet 42", Reader::Zbar, "Bilet 42"},
        // Two of five, Codabar, MSI and the postal codes.
        Symbology{"bcCode_2_5_interleaved", "1234567", Reader::Zbar, "12345670"},
        Symbology{"bcCode_2_5_interleaved", "123456", Reader::Zbar, "123456",
                  "CalcCheckSum=\"False\""},
        Symbology{"bcCode_2_5_industrial", "123456", Reader::Bars, ""},
        Symbology{"bcCode_2_5_matrix", "123456", Reader::Bars, ""},
        Symbology{"bcCodeCodabar", "A40156B", Reader::Zbar, "A40156B", "CalcCheckSum=\"False\""},
        Symbology{"bcCodeCodabar", "40156", Reader::Zbar, "A40156+B"},
        Symbology{"bcCodeMSI", "1234", Reader::Bars, ""},
        Symbology{"bcCodePostNet", "12345", Reader::Bars, ""},
        Symbology{"bcCodeUSPSIntelligentMail", "01234567094987654321", Reader::Bars, ""},
        // EAN and UPC, with and without their check digit.
        Symbology{"bcCodeEAN8", "1234567", Reader::Zbar, "12345670"},
        Symbology{"bcCodeEAN8", "12345670", Reader::Zbar, "12345670"},
        Symbology{"bcCodeEAN13", "590123412345", Reader::Zbar, "5901234123457"},
        Symbology{"bcCodeEAN13", "4006381333931", Reader::Zbar, "4006381333931"},
        Symbology{"bcCodeEAN13", "0012345678905", Reader::Zbar, "0012345678905"},
        // zbar gives UPC as the EAN-13 it is part of.
        Symbology{"bcCodeUPC_A", "01234567890", Reader::Zbar, "0012345678905"},
        Symbology{"bcCodeUPC_E0", "123456", Reader::Zbar, "0012345000065"},
        Symbology{"bcCodeUPC_E1", "123456", Reader::Zxing, "11234562"},
        Symbology{"bcCodeUPC_Supp2", "12", Reader::Bars, ""},
        Symbology{"bcCodeUPC_Supp5", "12345", Reader::Bars, ""},
        // Turned by the object's rotation, with and without the text.
        Symbology{"bcCode128", "PNR12345678", Reader::Zbar, "PNR12345678", "Rotation=\"90\""},
        Symbology{"bcCode128", "PNR12345678", Reader::Zbar, "PNR12345678",
                  "Rotation=\"180\" ShowText=\"False\""},
        Symbology{"bcCodeEAN13", "590123412345", Reader::Zbar, "5901234123457", "Rotation=\"270\""},
        // The 2D object.
        Symbology{"bcCodeQR", "https://example.com/bilet?pnr=PNR12345678", Reader::Zbar,
                  "https://example.com/bilet?pnr=PNR12345678", "", true},
        Symbology{"bcCodeQR", "Bilet Çağrı Şişli, Koltuk 12", Reader::Zbar,
                  "Bilet Çağrı Şişli, Koltuk 12", "Rotation=\"90\"", true},
        Symbology{"bcCodeQR", "PNR12345678", Reader::Zbar, "PNR12345678", "ShowText=\"True\"",
                  true},
        Symbology{"bcCodeDataMatrix", "PNR12345678", Reader::Zxing, "PNR12345678", "", true},
        Symbology{"bcCodeDataMatrix", "Yolcu: Ayşe Yılmaz", Reader::Zxing, "Yolcu: Ayşe Yılmaz", "",
                  true},
        Symbology{"bcCodePDF417", "Sefer 1042 PNR12345678", Reader::Zxing, "Sefer 1042 PNR12345678",
                  "", true},
        Symbology{"bcCodeAztec", "Bilet Çağrı Şişli", Reader::Zxing, "Bilet Çağrı Şişli", "", true},
        Symbology{"bcCodeMaxiCode", "Bilet 1234", Reader::Zxing, "Bilet 1234", "", true},
        // What cannot be drawn: a kind without a symbology, values the kind cannot carry.
        Symbology{"bcCodeSwissPost", "12345", Reader::Box, ""},
        Symbology{"", "PNR12345678", Reader::Box, ""},
        Symbology{"bcCodeEAN13", "5901234123450", Reader::Box, ""},
        Symbology{"bcCodeEAN13", "59012341234A", Reader::Box, ""},
        Symbology{"bcCodeEAN13", "59012341234", Reader::Box, ""},
        Symbology{"bcCodeEAN8", "123456789", Reader::Box, ""},
        Symbology{"bcCodeUPC_E1", "01234565", Reader::Box, ""},
        Symbology{"bcCodeEAN128", "0112345678901231", Reader::Box, ""},
        Symbology{"bcCode128", "Şişli", Reader::Box, ""},
        Symbology{"bcCode128", "", Reader::Box, ""},
        Symbology{"bcCodeQR", "", Reader::Box, "", "", true}));

// At the resolutions of screens and ticket, office and photo printers every module is a whole
// number of device pixels, black or white, so bars of one width are drawn alike and none blurs.
TEST(BarcodePixels, ModulesAreWholeDevicePixels) {
    const Symbology code128{"bcCode128", "PNR12345678", Reader::Zbar, "", "ShowText=\"False\""};
    const Symbology turned{"bcCode128", "PNR12345678", Reader::Zbar, "",
                           "ShowText=\"False\" Rotation=\"90\""};
    const Symbology qr{"bcCodeQR", "PNR12345678", Reader::Zbar, "", "", true};
    for (const Symbology* s : {&code128, &turned, &qr}) {
        for (const double dpi : {96.0, 203.0, 300.0, 600.0}) {
            SCOPED_TRACE(testing::PrintToString(*s) + " at " + std::to_string(int(dpi)) + " dpi");
            const double zoom = dpi / kUnitsPerInch;
            const QImage page = RenderPageImage(ReadPreparedReport(preparedReport(*s)), 0, zoom);
            const QRect r = objectPixels(objectSize(*s), zoom);
            const bool down = r.height() > r.width();
            // Across the bars (or through the middle of the QR code's third module row).
            const int along = down ? r.height() : r.width();
            const QPoint from = down ? QPoint(r.center().x(), r.top())
                                     : QPoint(r.left(), s->twoD ? r.top() + 5 : r.center().y());
            const QPoint step = down ? QPoint(0, 1) : QPoint(1, 0);
            std::vector<int> runs;
            int first = -1, last = -1;
            for (int k = 0; k < along; ++k) {
                const int grey = qGray(page.pixel(from + step * k));
                ASSERT_TRUE(grey == 0 || grey == 255) << "grey " << grey << " at " << k;
                if (grey == 0) {
                    first = first < 0 ? k : first;
                    last = k;
                }
            }
            ASSERT_GE(first, 0);
            for (int k = first; k <= last;) {
                int n = 1;
                while (k + n <= last &&
                       page.pixel(from + step * (k + n)) == page.pixel(from + step * k))
                    ++n;
                runs.push_back(n);
                k += n;
            }
            const int module = *std::min_element(runs.begin(), runs.end());
            for (int run : runs)
                EXPECT_EQ(run % module, 0)
                    << "a run of " << run << " pixels, modules of " << module;
            // Whole pixels cost at most a third of the width.
            EXPECT_GT(last - first + 1, along * 2 / 3 - module);
        }
    }
}

// The text under linear bars when the object shows it (the default), and under a 2D symbol
// only when it asks for it.
TEST(BarcodePixels, TextUnderTheSymbolAsTheObjectSays) {
    struct Case {
        Symbology symbology;
        bool text;
    };
    const Case cases[] = {
        {{"bcCode128", "PNR12345678", Reader::Zbar, ""}, true},
        {{"bcCode128", "PNR12345678", Reader::Zbar, "", "ShowText=\"False\""}, false},
        {{"bcCodeEAN13", "590123412345", Reader::Zbar, ""}, true},
        {{"bcCodeQR", "PNR12345678", Reader::Zbar, "", "", true}, false},
        {{"bcCodeQR", "PNR12345678", Reader::Zbar, "", "ShowText=\"True\"", true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.symbology));
        // 2D objects a third taller than wide, so that there is room for a line below.
        const QSizeF size = c.symbology.twoD ? QSizeF(150, 200) : QSizeF(300, 80);
        const QImage page =
            RenderPageImage(ReadPreparedReport(preparedReport(c.symbology, size)), 0, kPrintZoom);
        const QRect r = objectPixels(size, kPrintZoom);
        // Linear: the lowest tenth of the object, bars as in its middle or text. 2D: what the
        // square symbol leaves below it, white or text.
        const int top = c.symbology.twoD ? r.top() + r.width() + 2 : r.bottom() - r.height() / 10;
        const QRect bottom(r.left(), top, r.width(), r.bottom() - top);
        int differ = 0, darkBelow = 0;
        for (int y = bottom.top(); y < bottom.bottom(); ++y)
            for (int x = bottom.left(); x < bottom.right(); ++x) {
                darkBelow += dark(page.pixel(x, y));
                differ += dark(page.pixel(x, y)) != dark(page.pixel(x, r.center().y()));
            }
        const int area = bottom.width() * bottom.height();
        if (c.symbology.twoD)
            EXPECT_EQ(darkBelow > 0, c.text) << darkBelow << " dark pixels below the symbol";
        else
            EXPECT_EQ(differ > area / 10, c.text) << differ << " of " << area << " pixels differ";
    }
}
