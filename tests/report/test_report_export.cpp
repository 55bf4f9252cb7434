// Exports of the fixture report, read back with independent readers where there are some.
#include "platform/report/preparedreport.h"
#include "platform/report/reportexport.h"
#include "tests/report/reportfixtures.h"

#include <QDomDocument>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPdfDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

using namespace krv::report;

namespace {

// A file that does not open gives empty bytes, as an empty file does, so the content checks of the
// callers fail without an error path of their own.
QByteArray readAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives empty bytes when the archive does not open, the entry is missing or the read falls short.
// Callers need no extra check: empty bytes neither parse as XML, contain a searched text, nor load
// as an image.
QByteArray zipEntry(const QString& file, const char* name) {
    zip_t* zip = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, nullptr);
    if (!zip)
        return {};
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(zip, name, 0, &st) == 0) {
        zip_file_t* f = zip_fopen(zip, name, 0);
        // The size from zip_stat is the uncompressed one, so a single read takes the whole entry.
        // A failed read returns -1 and a short one a smaller count; both differ from the size and
        // empty the result.
        out.resize(qsizetype(st.size));
        if (!f || zip_fread(f, out.data(), st.size) != zip_int64_t(st.size))
            out.clear();
        if (f)
            zip_fclose(f);
    }
    zip_close(zip);
    return out;
}

// GoogleTest builds a new fixture object for each test, so every test reads the report afresh and
// has a directory of its own, removed with its files at the end. This lets tests compare the
// directory listing exactly.
class Exports : public ::testing::Test {
protected:
    PreparedReport report = ReadPreparedReport(ReportFixture("ticket.fp3"));
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
};

} // namespace

TEST_F(Exports, PdfHasEveryPageOnItsPaperAndTheConfiguredMetadata) {
    ExportPdf(report, path("out.pdf"), PdfExportSettings{});
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(path("out.pdf")), QPdfDocument::Error::None);
    ASSERT_EQ(pdf.pageCount(), 2);
    const QSizeF points = pdf.pagePointSize(0);
    // PDF sizes are in points, 72 to the inch: 100 mm / 25.4 * 72 is about 283.5 and 80 mm about
    // 226.8. The tolerance of one point leaves room for rounding.
    EXPECT_NEAR(points.width(), 100 / 25.4 * 72, 1.0);
    EXPECT_NEAR(points.height(), 80 / 25.4 * 72, 1.0);
    // The metadata is searched in the raw file, which works only while that stream is written
    // uncompressed.
    const QByteArray bytes = readAll(path("out.pdf"));
    EXPECT_TRUE(bytes.contains("FastReport PDF export"));       // the subject, in the metadata
    EXPECT_TRUE(bytes.contains("<rdf:li>FastReport</rdf:li>")); // the author
    // The text is real text, not a picture of it.
    EXPECT_TRUE(pdf.getAllText(0).text().contains(QStringLiteral("Ayşe")));
}

TEST_F(Exports, JpegWritesOneImagePerPage) {
    const QStringList files = ExportJpeg(report, path("page.jpg"), ImageExportSettings{});
    // The page number, counted from 1, goes before the extension. The check is an ASSERT because
    // files[1] is read next.
    ASSERT_EQ(files, QStringList({path("page.1.jpg"), path("page.2.jpg")}));
    QImageReader reader(files[1]);
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size().width(), int(std::ceil(100 * kUnitsPerMm * 1.5)));
}

TEST_F(Exports, PlainTextHasNoFramesAndNoEmptyLines) {
    // The page numbers stand in a second column. On page 2 the number starts two places further
    // left, as its passenger line is two characters shorter (16 against 18).
    EXPECT_EQ(ReportPlainText(report, TextExportSettings{}),
              QStringLiteral("SEFER BİLETİ\n"
                             "Yolcu: Ayşe Yılmaz\n"
                             "                   1\n"
                             "Yolcu: Mehmet Öz\n"
                             "                 2\n"));
    ExportText(report, path("out.txt"), TextExportSettings{});
    EXPECT_EQ(QString::fromUtf8(readAll(path("out.txt"))), ReportPlainText(report, {}));
}

TEST_F(Exports, CsvAndXmlSpreadsheetPutTextsInRowsAndColumns) {
    CsvExportSettings csv;
    // The file is decoded as UTF-8 below, so the export must write it; the Turkish letters would
    // not compare equal in another encoding.
    csv.utf8 = true;
    ExportCsv(report, path("out.csv"), csv);
    // A page number belongs to the second column, so its row begins with an empty field: ";1".
    // Rows end in CR LF.
    EXPECT_EQ(
        QString::fromUtf8(readAll(path("out.csv"))),
        QStringLiteral("SEFER BİLETİ\r\nYolcu: Ayşe Yılmaz\r\n;1\r\nYolcu: Mehmet Öz\r\n;2\r\n"));

    ExportXml(report, path("out.xml"), XmlExportSettings{});
    QDomDocument xml;
    ASSERT_TRUE(xml.setContent(readAll(path("out.xml"))));
    EXPECT_EQ(xml.documentElement().tagName(), QStringLiteral("Workbook"));
    EXPECT_EQ(xml.elementsByTagName(QStringLiteral("Author")).item(0).toElement().text(),
              QStringLiteral("FastReport"));
    // The title, two passenger lines and two page numbers make five cells; pictures and barcodes
    // add none.
    EXPECT_EQ(xml.elementsByTagName(QStringLiteral("Data")).count(), 5);
}

TEST_F(Exports, XlsxPutsTextsInCellsAndPicturesOverThem) {
    ExportXlsx(report, path("out.xlsx"));
    const QByteArray sheet = zipEntry(path("out.xlsx"), "xl/worksheets/sheet1.xml");
    QDomDocument xml;
    // Parsing only proves that the part is there and well formed; the texts are then looked for in
    // the raw bytes.
    ASSERT_TRUE(xml.setContent(sheet));
    // Rows: title, picture, passenger, barcode, footer (barcode and page number).
    EXPECT_TRUE(sheet.contains("<c r=\"C5\" t=\"inlineStr\"><is><t xml:space=\"preserve\">1<"))
        << sheet.constData();
    EXPECT_TRUE(sheet.contains("Yolcu: Mehmet Öz"));
    EXPECT_TRUE(sheet.contains("<drawing r:id=\"rId1\"/>"));
    const QByteArray drawing = zipEntry(path("out.xlsx"), "xl/drawings/drawing1.xml");
    ASSERT_TRUE(xml.setContent(drawing));
    // Page 1 has a picture and two barcodes, page 2 two barcodes: 3 + 2 = 5, so the last image is
    // image5.png.
    EXPECT_EQ(xml.elementsByTagName(QStringLiteral("a:blip")).count(), 5);
    // A spreadsheet program finds a picture by following relationships from sheet to drawing and
    // from drawing to image file. Each link is checked, since a broken one would hide pictures
    // that are in the package.
    EXPECT_TRUE(zipEntry(path("out.xlsx"), "xl/worksheets/_rels/sheet1.xml.rels")
                    .contains("../drawings/drawing1.xml"));
    EXPECT_TRUE(zipEntry(path("out.xlsx"), "xl/drawings/_rels/drawing1.xml.rels")
                    .contains("../media/image5.png"));
    EXPECT_FALSE(QImage::fromData(zipEntry(path("out.xlsx"), "xl/media/image5.png")).isNull());
    // Readers take the type of a part from this list, so the drawing needs its entry here as well.
    EXPECT_TRUE(zipEntry(path("out.xlsx"), "[Content_Types].xml").contains("drawing+xml"));
}

TEST_F(Exports, DocxHoldsTheTextsAndThePicturesAndBarcodesAsPng) {
    ExportDocx(report, path("out.docx"));
    const QByteArray doc = zipEntry(path("out.docx"), "word/document.xml");
    QDomDocument xml;
    ASSERT_TRUE(xml.setContent(doc));
    EXPECT_TRUE(doc.contains("SEFER BİLETİ"));
    EXPECT_TRUE(doc.contains("w:type=\"page\""));
    // Page 1: the picture and both barcodes; page 2: both barcodes.
    const QDomNodeList blips = xml.elementsByTagName(QStringLiteral("a:blip"));
    ASSERT_EQ(blips.count(), 5);
    const QByteArray rels = zipEntry(path("out.docx"), "word/_rels/document.xml.rels");
    // Relationship ids and image files count from 1, the node list from 0. The loop also fixes the
    // order: the first picture in the text is rId1, the second rId2, and so on.
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(blips.item(i - 1).toElement().attribute(QStringLiteral("r:embed")),
                  QStringLiteral("rId%1").arg(i));
        EXPECT_TRUE(rels.contains(QStringLiteral("Id=\"rId%1\"").arg(i).toUtf8()));
        EXPECT_FALSE(
            QImage::fromData(
                zipEntry(path("out.docx"),
                         QStringLiteral("word/media/image%1.png").arg(i).toUtf8().constData()))
                .isNull());
    }
    EXPECT_TRUE(zipEntry(path("out.docx"), "[Content_Types].xml").contains("image/png"));
    // The first page's data-band barcode, read back from its picture (with a quiet zone).
    const QImage bars = QImage::fromData(zipEntry(path("out.docx"), "word/media/image2.png"));
    // The 80 extra pixels are 40 of white on each side of the bars.
    QImage padded(bars.width() + 80, bars.height() + 80, QImage::Format_RGB32);
    padded.fill(Qt::white);
    // The temporary painter ends with this statement, so the drawing is finished before the image
    // is saved.
    QPainter(&padded).drawImage(40, 40, bars);
    ASSERT_TRUE(padded.save(path("bars.png")));
    // Without a barcode reader on the machine the test still passes, having checked only that the
    // picture could be saved.
    if (HaveBarcodeReader()) {
        EXPECT_EQ(DecodeBarcodes(path("bars.png")), QStringList{"PNR12345678"});
    }
}

TEST_F(Exports, LongExportsReportProgressAndCanBeStopped) {
    QList<int> seen;
    // The callback gets the page index, counted from 0, and the page count; returning true lets
    // the export go on.
    ExportPdf(report, path("all.pdf"), {}, [&](int page, int pages) {
        seen << page << pages;
        return true;
    });
    EXPECT_EQ(seen, QList<int>({0, 2, 1, 2}));
    // True for page 0 and false for page 1, so the stop comes when one page has already been let
    // through.
    auto stopAtSecond = [](int page, int) { return page < 1; };
    EXPECT_THROW(ExportPdf(report, path("stopped.pdf"), {}, stopAtSecond), krv::Error);
    EXPECT_THROW(ExportJpeg(report, path("stopped.jpg"), {}, stopAtSecond), krv::Error);
    // Only the finished export of the first run may remain: no partial PDF, and no image of the
    // page that was let through before the stop.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{"all.pdf"});
}

TEST_F(Exports, AFailedWriteRaisesAndLeavesNothing) {
    // An ordinary file stands where the paths below need a directory, so opening "file/out.pdf"
    // fails whatever rights the user running the test has.
    QFile blocker(path("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString bad = path("file") + QStringLiteral("/out");
    EXPECT_THROW(ExportPdf(report, bad + ".pdf", {}), krv::Error);
    EXPECT_THROW(ExportJpeg(report, bad + ".jpg", {}), krv::Error);
    EXPECT_THROW(ExportText(report, bad + ".txt", {}), krv::Error);
    EXPECT_THROW(ExportCsv(report, bad + ".csv", {}), krv::Error);
    EXPECT_THROW(ExportXml(report, bad + ".xml", {}), krv::Error);
    EXPECT_THROW(ExportXlsx(report, bad + ".xlsx"), krv::Error);
    EXPECT_THROW(ExportDocx(report, bad + ".docx"), krv::Error);
    // The text names the file; what the system said is the detail.
    for (const QString& file : {bad + ".txt", bad + ".xlsx"}) {
        try {
            if (file.endsWith(QLatin1String(".txt")))
                ExportText(report, file, {});
            else
                ExportXlsx(report, file); // a package made in memory, then written
            // Reached only if nothing was thrown. ADD_FAILURE does not return, so the second file
            // is still tried.
            ADD_FAILURE() << "written: " << file.toStdString();
        } catch (const krv::Error& e) {
            // The user's text is compared exactly, while the detail must only be non-empty,
            // because the system's wording differs between platforms.
            EXPECT_EQ(e.text(), QString::fromUtf8("\"%1\" dosyası yazılamadı.").arg(file));
            EXPECT_FALSE(e.detail().isEmpty()) << file.toStdString();
        }
    }
    // The blocker must be the only entry, so a temporary file left beside the target would also
    // fail the test.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{"file"});
}
