// The office exports: an XLSX workbook with the texts in cells, a DOCX document with the texts
// as paragraphs; pictures and barcodes go into both as PNG images.
#include "platform/report/reportexport.h"

#include "platform/report/ooxmlpackage.h"
#include "platform/report/reporttable.h"

#include <QXmlStreamWriter>
#include <cmath>

namespace krv::report {

namespace {

// Turns an index from 0 into a sheet column's letters. These have no zero digit, so each step
// takes one off before dividing: 25 gives Z, 26 gives AA (27 yields A and leaves 1, which yields
// A), 701 gives ZZ and 702 gives AAA.
QString columnName(int column) {
    QString name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar('A' + (c - 1) % 26));
    return name;
}

} // namespace

// Puts all pages below each other on one sheet. The sheet and its drawing are two XML parts
// written side by side, since pictures turn up while the rows are walked; both stay in memory
// until WriteZip gets the full list of parts.
void ExportXlsx(const PreparedReport& report, const QString& file) {
    std::vector<std::vector<PlacedObject>> pictures;
    const std::vector<PageRows> pages = TableOf(report, &pictures);
    // Built over all pages, so a given left edge means the same column on each of them.
    const std::map<long, int> columns = ColumnsOf(pages);
    QByteArray sheet;
    QXmlStreamWriter w(&sheet);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("worksheet"));
    // The worksheet element is still open, so both namespaces land on it; the r prefix is needed
    // for the drawing's id after the rows.
    w.writeDefaultNamespace(
        QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main"));
    w.writeNamespace(
        QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships"),
        QStringLiteral("r"));
    w.writeStartElement(QStringLiteral("sheetData"));

    // Pictures and barcodes float over the sheet, anchored at their cell.
    QByteArray drawing;
    QXmlStreamWriter d(&drawing);
    const QString xdr =
        QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing");
    const QString a = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
    const QString r =
        QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
    d.writeStartDocument();
    // Declared before the first element, the namespaces go onto wsDr and hold for everything
    // inside it.
    d.writeNamespace(xdr, QStringLiteral("xdr"));
    d.writeNamespace(a, QStringLiteral("a"));
    d.writeNamespace(r, QStringLiteral("r"));
    d.writeStartElement(xdr, QStringLiteral("wsDr"));
    std::vector<QByteArray> media;
    // Adds one picture to media and to the drawing. The push comes first, so that the size of
    // media is the picture's number, counted from 1, and its relationship id follows the order of
    // the image files.
    auto anchor = [&](const PlacedObject& po, int column, int row) {
        media.push_back(PngOf(po));
        const QString id = QString::number(media.size());
        const Extent extent = ExtentOf(po);
        // This kind of anchor ties only the top left corner to a cell and states the size itself,
        // so the picture's size does not depend on column widths or row heights.
        d.writeStartElement(xdr, QStringLiteral("oneCellAnchor"));
        d.writeStartElement(xdr, QStringLiteral("from"));
        d.writeTextElement(xdr, QStringLiteral("col"), QString::number(column));
        d.writeTextElement(xdr, QStringLiteral("colOff"), QStringLiteral("0"));
        d.writeTextElement(xdr, QStringLiteral("row"), QString::number(row));
        d.writeTextElement(xdr, QStringLiteral("rowOff"), QStringLiteral("0"));
        d.writeEndElement();
        d.writeEmptyElement(xdr, QStringLiteral("ext"));
        d.writeAttribute(QStringLiteral("cx"), extent.cx);
        d.writeAttribute(QStringLiteral("cy"), extent.cy);
        WritePicture(d, xdr, QString::number(media.size() + 1), QStringLiteral("Picture ") + id,
                     id);
        // The schema requires this element in an anchor even when it is empty.
        d.writeEmptyElement(xdr, QStringLiteral("clientData"));
        d.writeEndElement(); // oneCellAnchor
    };

    // Runs on across pages: if the first page has 40 rows, the second starts at row 41.
    int rowNumber = 0;
    for (const PageRows& rows : pages)
        for (const Row& row : rows) {
            ++rowNumber;
            Row texts;
            for (const Cell& c : row) {
                // The map's keys are left edges rounded to whole units, and at throws for one that
                // is not there. Anchors count rows from 0 while the sheet counts from 1, hence the
                // minus one.
                if (c.picture)
                    anchor(*c.picture, columns.at(std::lround(c.left)), rowNumber - 1);
                else
                    texts.push_back(c);
            }
            // A row that held only pictures is still written, with no cells in it.
            w.writeStartElement(QStringLiteral("row"));
            w.writeAttribute(QStringLiteral("r"), QString::number(rowNumber));
            const QStringList cells = RowCells(texts, columns);
            for (qsizetype c = 0; c < cells.size(); ++c) {
                // Empty cells can be left out because each written cell names its own place: index
                // 2 in row 5 is C5.
                if (cells[c].isEmpty())
                    continue;
                w.writeStartElement(QStringLiteral("c"));
                w.writeAttribute(QStringLiteral("r"),
                                 columnName(int(c)) + QString::number(rowNumber));
                // Inline strings keep the text in the cell, so the package needs no shared string
                // table, and digits stay text instead of becoming numbers.
                w.writeAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
                w.writeStartElement(QStringLiteral("is"));
                w.writeStartElement(QStringLiteral("t"));
                // Without this, spaces at the ends of a text could be dropped on reading.
                w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
                w.writeCharacters(cells[c]);
                w.writeEndElement();
                w.writeEndElement();
                w.writeEndElement();
            }
            w.writeEndElement();
        }
    w.writeEndElement(); // sheetData
    // The drawing element has to follow sheetData. Its rId1 is resolved by the sheet's
    // relationships part, which is added below under the same condition.
    if (!media.empty()) {
        w.writeEmptyElement(QStringLiteral("drawing"));
        w.writeAttribute(r, QStringLiteral("id"), QStringLiteral("rId1"));
    }
    w.writeEndDocument();
    // Closes wsDr, which was left open for the anchors; the bytes are complete only from here on.
    d.writeEndDocument();

    const QByteArray workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // ContentTypes is given the main part alone, so the sheet's entry is spliced in before the
    // closing tag, as the drawing's is below.
    QByteArray types =
        ContentTypes("/xl/workbook.xml",
                     "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml")
            .replace("</Types>",
                     "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
                     "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>");
    // The three tests of media must agree: a package must not declare or refer to a drawing that
    // it does not contain.
    if (!media.empty()) {
        types = WithPngImages(types);
        types.replace("</Types>", "<Override PartName=\"/xl/drawings/drawing1.xml\" "
                                  "ContentType=\"application/"
                                  "vnd.openxmlformats-officedocument.drawing+xml\"/></Types>");
    }
    PackageParts parts = {
        {"[Content_Types].xml", types},
        {"_rels/.rels", Relationships(kOfficeDocRel, "xl/workbook.xml")},
        {"xl/workbook.xml", workbook},
        {"xl/_rels/workbook.xml.rels",
         Relationships(
             "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet",
             "worksheets/sheet1.xml")},
        {"xl/worksheets/sheet1.xml", sheet}};
    if (!media.empty()) {
        // Relationship targets are relative to the folder of the part they belong to: the sheet
        // reaches the drawing by going up from xl/worksheets, and the drawing reaches the images
        // by going up from xl/drawings.
        parts.emplace_back(
            "xl/worksheets/_rels/sheet1.xml.rels",
            Relationships("http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                          "drawing",
                          "../drawings/drawing1.xml"));
        AddImages(parts, "xl/media/image", media);
        parts.emplace_back("xl/drawings/_rels/drawing1.xml.rels",
                           ImageRelationships("../media/image", media.size()));
        parts.emplace_back("xl/drawings/drawing1.xml", drawing);
    }
    WriteZip(file, parts);
}

// Writes each table row as one paragraph with a single run, its cells parted by tabs. The left
// edges of the cells are not carried over, so columns line up only as far as the tab stops allow.
void ExportDocx(const PreparedReport& report, const QString& file) {
    const QString w =
        QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
    const QString r =
        QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
    const QString wp =
        QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");
    const QString a = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
    const QString pic = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture");

    std::vector<std::vector<PlacedObject>> pictures;
    const std::vector<PageRows> pages = TableOf(report, &pictures);
    std::vector<QByteArray> media; // PNG files, word/media/imageN.png with relationship rIdN

    QByteArray doc;
    QXmlStreamWriter x(&doc);
    x.writeStartDocument();
    x.writeNamespace(w, QStringLiteral("w"));
    x.writeNamespace(r, QStringLiteral("r"));
    x.writeNamespace(wp, QStringLiteral("wp"));
    x.writeNamespace(a, QStringLiteral("a"));
    x.writeNamespace(pic, QStringLiteral("pic"));
    x.writeStartElement(w, QStringLiteral("document"));
    x.writeStartElement(w, QStringLiteral("body"));
    // Writes a picture in line with the text, so it must be called while a run is open. The number
    // serves as drawing id and relationship id alike, and the same extent goes to the frame and to
    // the picture inside it, so that their sizes agree.
    auto drawing = [&](const PlacedObject& po) {
        media.push_back(PngOf(po));
        const QString id = QString::number(media.size());
        const Extent extent = ExtentOf(po);
        x.writeStartElement(w, QStringLiteral("drawing"));
        x.writeStartElement(wp, QStringLiteral("inline"));
        x.writeEmptyElement(wp, QStringLiteral("extent"));
        x.writeAttribute(QStringLiteral("cx"), extent.cx);
        x.writeAttribute(QStringLiteral("cy"), extent.cy);
        x.writeEmptyElement(wp, QStringLiteral("docPr"));
        x.writeAttribute(QStringLiteral("id"), id);
        x.writeAttribute(QStringLiteral("name"), QStringLiteral("Picture ") + id);
        x.writeStartElement(a, QStringLiteral("graphic"));
        x.writeStartElement(a, QStringLiteral("graphicData"));
        // The uri tells the reader what the graphic holds; for pictures it is the picture
        // namespace itself.
        x.writeAttribute(QStringLiteral("uri"), pic);
        WritePicture(x, pic, id, QStringLiteral("image%1.png").arg(id), id, &extent);
        x.writeEndElement(); // graphicData
        x.writeEndElement(); // graphic
        x.writeEndElement(); // inline
        x.writeEndElement(); // drawing
    };
    for (size_t p = 0; p < pages.size(); ++p) {
        // The break gets a paragraph of its own before each page but the first, so none trails
        // after the last page.
        if (p > 0) {
            x.writeStartElement(w, QStringLiteral("p"));
            x.writeStartElement(w, QStringLiteral("r"));
            x.writeEmptyElement(w, QStringLiteral("br"));
            x.writeAttribute(w, QStringLiteral("type"), QStringLiteral("page"));
            x.writeEndElement();
            x.writeEndElement();
        }
        for (const Row& row : pages[p]) {
            x.writeStartElement(w, QStringLiteral("p"));
            x.writeStartElement(w, QStringLiteral("r"));
            for (size_t c = 0; c < row.size(); ++c) {
                // Written before the picture test, so a picture also takes its place between tabs:
                // text, tab, picture, tab, text.
                if (c > 0)
                    x.writeEmptyElement(w, QStringLiteral("tab"));
                if (row[c].picture) {
                    drawing(*row[c].picture);
                    continue;
                }
                x.writeStartElement(w, QStringLiteral("t"));
                x.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
                x.writeCharacters(row[c].text);
                x.writeEndElement();
            }
            x.writeEndElement();
            x.writeEndElement();
        }
    }
    x.writeEndDocument();

    // Unlike in the workbook, the PNG type and the relationships part are written even when there
    // are no pictures.
    PackageParts parts = {
        {"[Content_Types].xml",
         WithPngImages(ContentTypes(
             "/word/document.xml",
             "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"))},
        {"_rels/.rels", Relationships(kOfficeDocRel, "word/document.xml")},
        {"word/document.xml", doc},
        {"word/_rels/document.xml.rels", ImageRelationships("media/image", media.size())}};
    // The path here is the relationships' media/image seen from the package root; change both
    // together, or the pictures no longer resolve.
    AddImages(parts, "word/media/image", media);
    WriteZip(file, parts);
}

} // namespace krv::report
