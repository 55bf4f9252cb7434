// Exports: the page images (PDF, JPEG) and the printed texts laid out as rows and columns
// (plain text, CSV, XML spreadsheet, XLSX, DOCX).
#include "reportexport.h"

#include "reportrender.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringEncoder>
#include <QXmlStreamWriter>
#include <algorithm>
#include <map>
#include <zip.h>

namespace krv::report {

namespace {

// ---- Rows and columns of printed text ----------------------------------------------------

struct Cell {
    // Left and top are in template units. For a memo of several lines, the top is worked out per
    // line from the memo's top and its font size.
    double left = 0;
    double top = 0;
    // Empty for a picture cell, so code that treats cells as text has to set the picture cells
    // apart first.
    QString text;
    const PlacedObject* picture = nullptr; // a picture or barcode, for the documents that hold them
};
using Row = std::vector<Cell>;
using PageRows = std::vector<Row>;

constexpr double kRowTolerance = 3.0; // template units: tops this close share a row
constexpr double kCharWidth = 7.0;    // template units per character of the text export

// XML 1.0 does not allow control characters below 0x20 other than tab, line feed and carriage
// return, so the texts are cleared of them before the XML exports see them. One character becomes
// one blank, so the length stays the same; a carriage return is replaced too.
QString cleanText(QString text) {
    for (QChar& c : text)
        if (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t'))
            c = QLatin1Char(' ');
    return text;
}

// With `pictures`, the page's pictures and barcodes become cells too; they point into it.
std::vector<PageRows> tableOf(const PreparedReport& report,
                              std::vector<std::vector<PlacedObject>>* pictures = nullptr) {
    std::vector<PageRows> pages;
    // One list per page is made up front, so a page without pictures still has its entry and the
    // page number can be used as the index.
    if (pictures)
        pictures->resize(report.pages.size());
    for (int p = 0; p < int(report.pages.size()); ++p) {
        std::vector<Cell> cells;
        // This list is gone at the end of the pass, so cells must not point into it; picture cells
        // point into the caller's lists instead.
        std::vector<PlacedObject> placed = PlacedObjects(report, p);
        if (pictures) {
            // The page's list is filled completely by the first loop and pointed into only by the
            // second. A push_back after an address was taken could move the elements and leave
            // cells with dangling pointers. For the same reason the caller has to keep the lists
            // alive and unchanged for as long as it uses the table.
            std::vector<PlacedObject>& kept = (*pictures)[size_t(p)];
            for (const PlacedObject& po : placed)
                if ((po.object->kind == ObjectKind::Picture && !po.object->picture.isNull()) ||
                    po.object->kind == ObjectKind::Barcode)
                    kept.push_back(po);
            for (const PlacedObject& po : kept)
                cells.push_back({po.rect.left(), po.rect.top(), QString(), &po});
        }
        for (const PlacedObject& po : placed) {
            if (po.object->kind != ObjectKind::Memo)
                continue;
            QString text = po.text;
            // The pair has to be replaced before the single carriage return. Otherwise "\r\n"
            // would become two line feeds, and the text below it would be placed one line too low.
            text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            const QStringList lines = text.split(QLatin1Char('\n'));
            // The line height is computed from the point size (72 points to the inch) plus 15
            // percent, not measured from the font. A 10 point font gives about 0.16 inch per line,
            // expressed in template units.
            const double lineHeight = po.object->font.pointSize * kUnitsPerInch / 72.0 * 1.15;
            for (qsizetype i = 0; i < lines.size(); ++i) {
                // A blank line makes no cell, but i still counts it: in a memo with the lines "A",
                // "" and "B", the B lands two line heights below the A and so keeps its place
                // beside other objects.
                const QString line = cleanText(lines[i]).trimmed();
                if (!line.isEmpty())
                    cells.push_back({po.rect.left(), po.rect.top() + double(i) * lineHeight, line});
            }
        }
        // Stable, so cells with equal tops keep the order they were added in: pictures and
        // barcodes first, then memo lines.
        std::stable_sort(cells.begin(), cells.end(),
                         [](const Cell& a, const Cell& b) { return a.top < b.top; });
        PageRows rows;
        double rowTop = -1e9;
        for (Cell& c : cells) {
            // A row is measured from its first cell, not from the cell before, so it cannot creep
            // down the page. With tops 100, 102 and 104, the first two share a row because 102 is
            // not past 103, and 104 starts the next one.
            if (rows.empty() || c.top > rowTop + kRowTolerance) {
                rows.emplace_back();
                rowTop = c.top;
            }
            rows.back().push_back(std::move(c));
        }
        // The cells arrive in order of their tops, so they are sorted again from left to right.
        // rowCells relies on this order because it only appends. Cells with the same left edge
        // stay in order of their tops.
        for (Row& r : rows)
            std::stable_sort(r.begin(), r.end(),
                             [](const Cell& a, const Cell& b) { return a.left < b.left; });
        // A page without cells adds an empty entry, so an index into the result is still the page
        // index.
        pages.push_back(std::move(rows));
    }
    return pages;
}

// Column of each distinct left edge over the whole report.
std::map<long, int> columnsOf(const std::vector<PageRows>& pages) {
    // The edges are rounded to whole template units, and the rounded values become the keys of the
    // map. A lookup has to round the same way, since at() throws std::out_of_range for a key that
    // was not collected here.
    std::vector<long> lefts;
    for (const PageRows& rows : pages)
        for (const Row& r : rows)
            for (const Cell& c : r)
                lefts.push_back(std::lround(c.left));
    // Sorting brings near edges together and makes the column numbers grow from left to right.
    std::sort(lefts.begin(), lefts.end());
    std::map<long, int> columns;
    int column = -1;
    // Far enough to the left that the first edge opens column 0.
    long last = -1000000;
    // Unlike rows, columns chain: an edge is compared with the edge before it, not with the first
    // one of its column. The edges 10, 12, 15 and 19 get columns 0, 0, 0 and 1, because 15 is
    // within 3 of 12 while 19 is more than 3 past 15. A repeated edge stays in the same column.
    for (long l : lefts) {
        if (l > last + long(kRowTolerance))
            ++column;
        if (!columns.count(l))
            columns[l] = column;
        last = l;
    }
    return columns;
}

// Cells of one row at their columns, empty strings between.
QStringList rowCells(const Row& row, const std::map<long, int>& columns) {
    // The row has to be sorted by left edge, and the columns have to come from the same table. The
    // list ends at the last filled column, so rows of one report can differ in length, and a row
    // without cells gives an empty list.
    QStringList out;
    for (const Cell& c : row) {
        const int column = columns.at(std::lround(c.left));
        // Cells in columns 0 and 3 give four entries, the two in the middle being empty.
        while (out.size() < column)
            out.append(QString());
        // An earlier cell of the row already took this column. Column numbers do not fall along a
        // sorted row, so that cell is the last entry, and the texts are joined: "Total" and "net"
        // become "Total net".
        if (out.size() > column)
            out.last() += QLatin1Char(' ') + c.text;
        else
            out.append(c.text);
    }
    return out;
}

// ---- Writing files whole -----------------------------------------------------------------

void writeWhole(const QString& file, const QByteArray& data) {
    // QSaveFile collects the data in a temporary file and puts it in the target's place only on
    // commit. When opening, writing or committing fails, a file that was there before keeps its
    // content.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
        throw ReportError(QStringLiteral("Cannot write \"%1\": %2").arg(file, out.errorString()));
}

void writeZip(const QString& file, const std::vector<std::pair<const char*, QByteArray>>& parts) {
    int error = 0;
    // With truncation an existing archive counts as empty, so none of its old entries get into the
    // new one.
    zip_t* zip = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        throw ReportError(QStringLiteral("Cannot write \"%1\"").arg(file));
    for (const auto& [name, data] : parts) {
        // The final 0 leaves the buffer with the caller. libzip does not copy it and reads it only
        // when the archive is closed, so the parts have to stay alive and unchanged until
        // zip_close returns.
        zip_source_t* source =
            zip_source_buffer(zip, data.constData(), zip_uint64_t(data.size()), 0);
        // The archive takes over the source only when zip_file_add succeeds, so a refused source
        // has to be freed here; zip_source_free also accepts null, for when no source was made.
        // Discarding then drops the archive without writing it.
        if (!source || zip_file_add(zip, name, source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(zip);
            throw ReportError(QStringLiteral("Cannot write \"%1\"").arg(file));
        }
    }
    // The entries are written to disk here, so a full disk may only show at this point. A failed
    // zip_close leaves the handle open, and it still has to be released with zip_discard.
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        throw ReportError(QStringLiteral("Cannot write \"%1\"").arg(file));
    }
}

// Builds the metadata packet that ExportPdf embeds. The prefixes are spelled out in the element
// names instead of going through the writer's namespace handling, so the xmlns attributes have to
// be written by hand as well.
QByteArray xmpMetadata(const PdfExportSettings& s) {
    QByteArray xmp;
    QXmlStreamWriter w(&xmp);
    w.writeProcessingInstruction(QStringLiteral("xpacket"),
                                 QStringLiteral("begin='' id='W5M0MpCehiHzreSzNTczkc9d'"));
    w.writeStartElement(QStringLiteral("x:xmpmeta"));
    w.writeAttribute(QStringLiteral("xmlns:x"), QStringLiteral("adobe:ns:meta/"));
    w.writeStartElement(QStringLiteral("rdf:RDF"));
    w.writeAttribute(QStringLiteral("xmlns:rdf"),
                     QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#"));
    w.writeStartElement(QStringLiteral("rdf:Description"));
    w.writeAttribute(QStringLiteral("rdf:about"), QString());
    w.writeAttribute(QStringLiteral("xmlns:dc"),
                     QStringLiteral("http://purl.org/dc/elements/1.1/"));
    // XMP holds title and description as language alternatives, so the value goes into an rdf:li
    // marked x-default inside an rdf:Alt. The creator below is an ordered list instead, which is
    // why it uses rdf:Seq and has no language.
    auto alt = [&w](const QString& element, const QString& value) {
        w.writeStartElement(element);
        w.writeStartElement(QStringLiteral("rdf:Alt"));
        w.writeStartElement(QStringLiteral("rdf:li"));
        w.writeAttribute(QStringLiteral("xml:lang"), QStringLiteral("x-default"));
        w.writeCharacters(value);
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
    };
    alt(QStringLiteral("dc:title"), s.title);
    alt(QStringLiteral("dc:description"), s.subject);
    w.writeStartElement(QStringLiteral("dc:creator"));
    w.writeStartElement(QStringLiteral("rdf:Seq"));
    w.writeTextElement(QStringLiteral("rdf:li"), s.author);
    w.writeEndElement();
    w.writeEndElement();
    // These three close rdf:Description, rdf:RDF and x:xmpmeta, so that the final processing
    // instruction stands outside the root element.
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeProcessingInstruction(QStringLiteral("xpacket"), QStringLiteral("end='w'"));
    return xmp;
}

// Page sizes are kept in template units, so they are divided down to millimetres for Qt.
QPageSize pageSizeOf(const PreparedReport& report, int page) {
    return QPageSize(report.pageSize(page) / kUnitsPerMm, QPageSize::Millimeter);
}

// The namespace of the .rels documents themselves. The relationship types written inside them are
// other URIs, such as the one below.
const char* const kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
const char* const kOfficeDocRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";

// Declares the types by file extension and overrides that of one part, which needs its leading
// slash. Callers that add more parts insert their entries by replacing pieces of this text, so the
// "</Types>" ending and the wording of the xml default have to stay as they are.
QByteArray contentTypes(const char* partName, const char* contentType) {
    return QByteArray(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"rels\" ContentType=\"application/"
               "vnd.openxmlformats-package.relationships+xml\"/>"
               "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
               "<Override PartName=\"") +
           partName + "\" ContentType=\"" + contentType + "\"/></Types>";
}

// The single relationship gets the id rId1, and the workbook's sheet entry and the sheet's drawing
// element refer to it by that id. Parts with several relationships build their list themselves.
QByteArray relationships(const char* type, const char* target) {
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<Relationships xmlns=\"") +
           kRelsNs + "\"><Relationship Id=\"rId1\" Type=\"" + type + "\" Target=\"" + target +
           "\"/></Relationships>";
}

// Spreadsheet letters have no digit for zero, so the number is shifted by one before every
// division. Column 0 gives A and 25 gives Z. Column 26 starts with c = 27, which yields A and
// leaves 1, which yields another A: AA.
QString columnName(int column) {
    QString name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar('A' + (c - 1) % 26));
    return name;
}

} // namespace

// Pages are drawn straight into a save file, which takes the target's place only on commit. An
// exception on the way therefore leaves an earlier file of that name as it was.
void ExportPdf(const PreparedReport& report, const QString& file, const PdfExportSettings& s,
               const PageProgress& progress) {
    if (report.empty())
        throw ReportError(QStringLiteral("The report has no pages"));
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral("Cannot write \"%1\": %2").arg(file, out.errorString()));
    {
        // The block makes the painter and then the writer go out of scope before commit. Ending
        // the painter writes the closing parts of the PDF, so a commit inside the block would
        // store an unfinished document.
        QPdfWriter pdf(&out);
        pdf.setResolution(600);
        pdf.setCreator(s.author);
        pdf.setTitle(s.title);
        // Qt does not keep its own title and creator in step with metadata set here, so the same
        // settings are passed both ways. The subject goes only into this packet.
        pdf.setDocumentXmpMetadata(xmpMetadata(s));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        // The first page opens when the painter starts, so its size has to be set before that.
        pdf.setPageSize(pageSizeOf(report, 0));
        QPainter painter(&pdf);
        for (int p = 0; p < int(report.pages.size()); ++p) {
            // Called before a page is drawn, with the zero-based page and the page count. A
            // three-page report sends 0, 1 and 2, and the callback stops the export by returning
            // false.
            if (progress && !progress(p, int(report.pages.size()))) {
                // The painter has to finish while the writer and its device still exist. The write
                // is then cancelled, so the target is not replaced.
                painter.end();
                out.cancelWriting();
                throw ReportError(QStringLiteral("The export was stopped"));
            }
            if (p > 0) {
                // The size applies to pages started afterwards, so it comes before newPage.
                pdf.setPageSize(pageSizeOf(report, p));
                pdf.newPage();
            }
            // Saving and restoring keeps one page's transform from adding to the next one's.
            painter.save();
            PaperTransform(painter, pdf.resolution());
            RenderPage(painter, report, p);
            painter.restore();
        }
    }
    if (!out.commit())
        throw ReportError(QStringLiteral("Cannot write \"%1\": %2").arg(file, out.errorString()));
}

// Writes one image file per page and returns the names in page order, so the caller learns which
// files a report of several pages became.
QStringList ExportJpeg(const PreparedReport& report, const QString& file,
                       const ImageExportSettings& s, const PageProgress& progress) {
    if (report.empty())
        throw ReportError(QStringLiteral("The report has no pages"));
    QStringList files;
    const QFileInfo info(file);
    for (int p = 0; p < int(report.pages.size()); ++p) {
        // The pages are separate files that are already in place by now, so stopping has to delete
        // the ones this call wrote.
        if (progress && !progress(p, int(report.pages.size()))) {
            for (const QString& written : files)
                QFile::remove(written);
            throw ReportError(QStringLiteral("The export was stopped"));
        }
        // A single page keeps the chosen name. Otherwise the page number goes before the suffix:
        // "out/list.jpg" becomes "out/list.1.jpg", "out/list.2.jpg" and so on. With
        // completeBaseName only the last suffix is split off, so "a.b.jpg" gives "a.b.1.jpg".
        const QString name = report.pages.size() == 1
                                 ? file
                                 : info.path() + QLatin1Char('/') + info.completeBaseName() +
                                       QStringLiteral(".%1.").arg(p + 1) + info.suffix();
        // The image is encoded in memory first, so a page that cannot be encoded does not touch
        // its file.
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(s.quality);
        if (!writer.write(RenderPageImage(report, p, s.zoom)))
            throw ReportError(
                QStringLiteral("Cannot write \"%1\": %2").arg(name, writer.errorString()));
        writeWhole(name, data);
        files.append(name);
    }
    return files;
}

// Lays the rows of tableOf out on a grid of characters. The left edge decides the character
// column, and a text that runs long pushes the following ones to the right instead of being
// overwritten.
QString ReportPlainText(const PreparedReport& report, const TextExportSettings& s) {
    QStringList out;
    for (const PageRows& rows : tableOf(report)) {
        QStringList lines;
        for (const Row& row : rows) {
            QString line;
            for (const Cell& c : row) {
                // With 7 units to a character, a cell at 70 belongs at column 10. After "Invoice"
                // and the separating blank the line is 8 long and is padded to 10. After a text of
                // 12 characters it is already 13 long, so the cell starts there.
                const int column = int(std::lround(c.left / kCharWidth));
                if (!line.isEmpty())
                    line += QLatin1Char(' ');
                if (line.size() < column)
                    line = line.leftJustified(column);
                line += c.text;
            }
            lines.append(line);
        }
        if (s.deleteEmptyColumns && !lines.isEmpty()) {
            // A run of columns blank on every line shrinks to one blank (none at the left).
            qsizetype width = 0;
            for (QString& l : lines)
                width = std::max(width, l.size());
            // The lines are padded to equal length so that the loop below can read any column of
            // any line.
            for (QString& l : lines)
                l = l.leftJustified(width);
            QStringList compact(lines.size());
            // Starting as if a blank column came before drops the blank columns at the left edge
            // entirely.
            bool previousBlank = true;
            for (qsizetype col = 0; col < width; ++col) {
                bool blank = true;
                for (const QString& l : lines)
                    blank = blank && l[col] == QLatin1Char(' ');
                // Only blanks shared by all lines of the page go, so the lines stay aligned with
                // each other. "A    B" above "CC   D" becomes "A  B" above "CC D": the second
                // column holds a C and stays, and of the three blank ones after it the first is
                // kept. Pages are compacted one by one, so the same column can move by different
                // amounts on different pages.
                if (blank && previousBlank)
                    continue;
                previousBlank = blank;
                for (qsizetype i = 0; i < lines.size(); ++i)
                    compact[i] += lines[i][col];
            }
            lines = compact;
        }
        for (const QString& l : lines) {
            // Removes the blanks at the end that the padding above left behind.
            const QString trimmed = QString(l).remove(QRegularExpression(QStringLiteral("\\s+$")));
            if (!trimmed.isEmpty() || s.emptyLines)
                out.append(trimmed);
        }
    }
    // The text ends with a line feed, except that a report without lines gives an empty string.
    return out.join(QLatin1Char('\n')) + (out.isEmpty() ? QString() : QStringLiteral("\n"));
}

void ExportText(const PreparedReport& report, const QString& file, const TextExportSettings& s) {
    writeWhole(file, ReportPlainText(report, s).toUtf8());
}

// Columns are worked out over the whole report, so texts with the same left edge land in the same
// field on page 1 and page 9. Pages follow each other without a separating line.
void ExportCsv(const PreparedReport& report, const QString& file, const CsvExportSettings& s) {
    const std::vector<PageRows> pages = tableOf(report);
    const std::map<long, int> columns = columnsOf(pages);
    QString text;
    for (const PageRows& rows : pages)
        for (const Row& row : rows) {
            QStringList cells = rowCells(row, columns);
            for (QString& c : cells) {
                // Quotes inside a field are doubled, so 5" pipe is written as "5"" pipe". With
                // forceQuotes the empty fields that hold the place of skipped columns are quoted
                // as well.
                const bool quote = s.forceQuotes || c.contains(s.separator) ||
                                   c.contains(QLatin1Char('"')) || c.contains(QLatin1Char('\n'));
                if (quote)
                    c = QLatin1Char('"') +
                        QString(c).replace(QLatin1String("\""), QLatin1String("\"\"")) +
                        QLatin1Char('"');
            }
            // A row stops at its last filled column and is not padded to the width of the widest
            // one.
            text += cells.join(s.separator) + QStringLiteral("\r\n");
        }
    QStringEncoder encoder(s.utf8 ? QStringConverter::Utf8 : QStringConverter::System);
    writeWhole(file, encoder.encode(text));
}

// Writes the rows as a spreadsheet in a single XML file, with one worksheet per page or with all
// pages below each other in one worksheet.
void ExportXml(const PreparedReport& report, const QString& file, const XmlExportSettings& s) {
    const std::vector<PageRows> pages = tableOf(report);
    const std::map<long, int> columns = columnsOf(pages);
    QByteArray data;
    QXmlStreamWriter w(&data);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    // Lets Windows open the file in Excel even though its name ends in .xml.
    w.writeProcessingInstruction(QStringLiteral("mso-application"),
                                 QStringLiteral("progid=\"Excel.Sheet\""));
    w.writeStartElement(QStringLiteral("Workbook"));
    w.writeDefaultNamespace(QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet"));
    // The same namespace is declared twice on purpose. A default namespace does not cover
    // attributes, so Name, Index and Type need the ss prefix.
    w.writeNamespace(QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet"),
                     QStringLiteral("ss"));
    w.writeStartElement(QStringLiteral("DocumentProperties"));
    w.writeDefaultNamespace(QStringLiteral("urn:schemas-microsoft-com:office:office"));
    w.writeTextElement(QStringLiteral("Author"), s.creator);
    w.writeTextElement(QStringLiteral("Created"),
                       QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    w.writeEndElement();
    const QString ss = QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet");
    // Opens two elements, Worksheet and Table, and endSheet closes the same two. The calls have to
    // come in pairs, or the closing tags further down would end the wrong elements.
    auto startSheet = [&](int number) {
        w.writeStartElement(QStringLiteral("Worksheet"));
        w.writeAttribute(ss, QStringLiteral("Name"), QStringLiteral("Page %1").arg(number));
        w.writeStartElement(QStringLiteral("Table"));
    };
    auto endSheet = [&] {
        w.writeEndElement();
        w.writeEndElement();
    };
    // The first sheet is opened before the loop, so a report without pages still gives a workbook
    // with one sheet.
    startSheet(1);
    for (size_t p = 0; p < pages.size(); ++p) {
        // With split, a page after the first gets a sheet named after its number. Without it the
        // pages share the sheet "Page 1", and emptyLines puts an empty row between them; in split
        // mode that setting has no effect.
        if (p > 0 && s.split) {
            endSheet();
            startSheet(int(p) + 1);
        } else if (p > 0 && s.emptyLines) {
            w.writeEmptyElement(QStringLiteral("Row"));
        }
        for (const Row& row : pages[p]) {
            w.writeStartElement(QStringLiteral("Row"));
            const QStringList cells = rowCells(row, columns);
            for (qsizetype c = 0; c < cells.size(); ++c) {
                if (cells[c].isEmpty())
                    continue;
                w.writeStartElement(QStringLiteral("Cell"));
                // Index counts from 1. Since empty cells are skipped, it is what keeps a text in
                // its column: after a gap, the cell of column 3 is written with Index 4.
                w.writeAttribute(ss, QStringLiteral("Index"), QString::number(c + 1));
                w.writeStartElement(QStringLiteral("Data"));
                // Everything is stored as a string, so printed numbers keep their exact look,
                // leading zeros included.
                w.writeAttribute(ss, QStringLiteral("Type"), QStringLiteral("String"));
                w.writeCharacters(cells[c]);
                w.writeEndElement();
                w.writeEndElement();
            }
            w.writeEndElement();
        }
    }
    endSheet();
    w.writeEndElement();
    w.writeEndDocument();
    writeWhole(file, data);
}

// Two XML documents grow side by side while the rows are walked: w collects the sheet's texts and
// d the floating pictures. The picture numbers given out on the way tie together the drawing, its
// relationships and the media files, which are packed at the end.
void ExportXlsx(const PreparedReport& report, const QString& file) {
    std::vector<std::vector<PlacedObject>> pictures;
    const std::vector<PageRows> pages = tableOf(report, &pictures);
    const std::map<long, int> columns = columnsOf(pages);
    // Office drawings are measured in EMU, 914400 to the inch, so this factor turns template units
    // into EMU.
    constexpr double kEmuPerUnit = 914400.0 / kUnitsPerInch;
    QByteArray sheet;
    QXmlStreamWriter w(&sheet);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("worksheet"));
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
    // Declared before the root element is opened, these namespaces are written on that element,
    // and the parts below can use their prefixes.
    d.writeNamespace(xdr, QStringLiteral("xdr"));
    d.writeNamespace(a, QStringLiteral("a"));
    d.writeNamespace(r, QStringLiteral("r"));
    d.writeStartElement(xdr, QStringLiteral("wsDr"));
    std::vector<QByteArray> media;
    // Renders one object to PNG and writes its anchor. Column and row are zero-based here, unlike
    // the row numbers and cell names in the sheet.
    auto anchor = [&](const PlacedObject& po, int column, int row) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        RenderObjectImage(po, 3.0).save(&buffer, "PNG");
        media.push_back(png);
        // Taken after the push, so the first picture gets 1. The list of relationships further
        // down is numbered in the same order, which makes rId1 point to image1.png.
        const QString id = QString::number(media.size());
        d.writeStartElement(xdr, QStringLiteral("oneCellAnchor"));
        d.writeStartElement(xdr, QStringLiteral("from"));
        d.writeTextElement(xdr, QStringLiteral("col"), QString::number(column));
        d.writeTextElement(xdr, QStringLiteral("colOff"), QStringLiteral("0"));
        d.writeTextElement(xdr, QStringLiteral("row"), QString::number(row));
        d.writeTextElement(xdr, QStringLiteral("rowOff"), QStringLiteral("0"));
        d.writeEndElement();
        // The size on the sheet comes from the object's rectangle, not from the pixels of the PNG.
        // The attributes have to follow directly, while the tag of the empty element is still
        // open.
        d.writeEmptyElement(xdr, QStringLiteral("ext"));
        d.writeAttribute(QStringLiteral("cx"),
                         QString::number(qint64(po.rect.width() * kEmuPerUnit)));
        d.writeAttribute(QStringLiteral("cy"),
                         QString::number(qint64(po.rect.height() * kEmuPerUnit)));
        d.writeStartElement(xdr, QStringLiteral("pic"));
        d.writeStartElement(xdr, QStringLiteral("nvPicPr"));
        d.writeEmptyElement(xdr, QStringLiteral("cNvPr"));
        d.writeAttribute(QStringLiteral("id"), QString::number(media.size() + 1));
        d.writeAttribute(QStringLiteral("name"), QStringLiteral("Picture ") + id);
        d.writeEmptyElement(xdr, QStringLiteral("cNvPicPr"));
        d.writeEndElement();
        d.writeStartElement(xdr, QStringLiteral("blipFill"));
        d.writeEmptyElement(a, QStringLiteral("blip"));
        d.writeAttribute(r, QStringLiteral("embed"), QStringLiteral("rId") + id);
        d.writeStartElement(a, QStringLiteral("stretch"));
        d.writeEmptyElement(a, QStringLiteral("fillRect"));
        d.writeEndElement();
        d.writeEndElement();
        d.writeStartElement(xdr, QStringLiteral("spPr"));
        d.writeStartElement(a, QStringLiteral("prstGeom"));
        d.writeAttribute(QStringLiteral("prst"), QStringLiteral("rect"));
        d.writeEmptyElement(a, QStringLiteral("avLst"));
        d.writeEndElement();
        d.writeEndElement();
        d.writeEndElement(); // pic
        d.writeEmptyElement(xdr, QStringLiteral("clientData"));
        d.writeEndElement(); // oneCellAnchor
    };

    // Counts on across the pages, so the rows of page 2 continue below those of page 1. It is
    // raised before use, because sheet rows count from 1.
    int rowNumber = 0;
    for (const PageRows& rows : pages)
        for (const Row& row : rows) {
            ++rowNumber;
            // Pictures are taken out before rowCells is called. With their empty text they would
            // fill a column, and a text in the same column would be joined to it with a leading
            // blank. A row with only pictures still writes its row element and uses up a number.
            Row texts;
            for (const Cell& c : row) {
                if (c.picture)
                    anchor(*c.picture, columns.at(std::lround(c.left)), rowNumber - 1);
                else
                    texts.push_back(c);
            }
            w.writeStartElement(QStringLiteral("row"));
            w.writeAttribute(QStringLiteral("r"), QString::number(rowNumber));
            const QStringList cells = rowCells(texts, columns);
            for (qsizetype c = 0; c < cells.size(); ++c) {
                if (cells[c].isEmpty())
                    continue;
                w.writeStartElement(QStringLiteral("c"));
                // The row number and the cell names have to agree: column 2 in row 5 is C5.
                w.writeAttribute(QStringLiteral("r"),
                                 columnName(int(c)) + QString::number(rowNumber));
                // The text stands in the cell itself, so the package needs no part for shared
                // strings.
                w.writeAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
                w.writeStartElement(QStringLiteral("is"));
                w.writeStartElement(QStringLiteral("t"));
                w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
                w.writeCharacters(cells[c]);
                w.writeEndElement();
                w.writeEndElement();
                w.writeEndElement();
            }
            w.writeEndElement();
        }
    w.writeEndElement(); // sheetData
    // The drawing element has to come after sheetData. Its rId1 is resolved by the sheet's
    // relationships, which are packed under the same condition; without pictures both are left
    // out.
    if (!media.empty()) {
        w.writeEmptyElement(QStringLiteral("drawing"));
        w.writeAttribute(r, QStringLiteral("id"), QStringLiteral("rId1"));
    }
    w.writeEndDocument();
    d.writeEndDocument();

    const QByteArray workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // contentTypes overrides only the workbook, so the sheet's type is inserted before the closing
    // tag.
    QByteArray types =
        contentTypes("/xl/workbook.xml",
                     "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml")
            .replace("</Types>",
                     "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
                     "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>");
    std::vector<std::pair<QByteArray, QByteArray>> extra; // names kept alive for the archive
    // Without pictures none of these parts are packed, and the drawing document built above is
    // dropped.
    if (!media.empty()) {
        // The found text is put back at the end of the replacement, so the png default is added in
        // front of the xml one.
        types.replace("<Default Extension=\"xml\"",
                      "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                      "<Default Extension=\"xml\"");
        types.replace("</Types>", "<Override PartName=\"/xl/drawings/drawing1.xml\" "
                                  "ContentType=\"application/"
                                  "vnd.openxmlformats-officedocument.drawing+xml\"/></Types>");
        extra.emplace_back(
            "xl/worksheets/_rels/sheet1.xml.rels",
            relationships("http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                          "drawing",
                          "../drawings/drawing1.xml"));
        QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                          "<Relationships xmlns=\"" +
                          QByteArray(kRelsNs) + "\">";
        // Uses the same numbering as anchor: entry i of media is rId and image number i + 1.
        for (size_t i = 0; i < media.size(); ++i) {
            const QByteArray n = QByteArray::number(qulonglong(i + 1));
            rels += "<Relationship Id=\"rId" + n +
                    "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                    "relationships/image\" Target=\"../media/image" +
                    n + ".png\"/>";
            extra.emplace_back("xl/media/image" + n + ".png", media[i]);
        }
        rels += "</Relationships>";
        // The image ids belong to the drawing, so they are resolved by its own relationships and
        // not by those of the sheet.
        extra.emplace_back("xl/drawings/_rels/drawing1.xml.rels", rels);
        extra.emplace_back("xl/drawings/drawing1.xml", drawing);
    }
    std::vector<std::pair<const char*, QByteArray>> parts = {
        {"[Content_Types].xml", types},
        {"_rels/.rels", relationships(kOfficeDocRel, "xl/workbook.xml")},
        {"xl/workbook.xml", workbook},
        {"xl/_rels/workbook.xml.rels",
         relationships(
             "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet",
             "worksheets/sheet1.xml")},
        {"xl/worksheets/sheet1.xml", sheet}};
    // Only pointers to the names go into parts. They are taken once extra is complete, and extra
    // has to outlive the writeZip call.
    for (const auto& [name, data] : extra)
        parts.emplace_back(name.constData(), data);
    writeZip(file, parts);
}

// Turns a row of the table into a paragraph with one run, with tabs between its cells. The column
// map of the spreadsheets is not used, so a gap in a row does not add further tabs. Pictures stand
// in the line between the texts.
void ExportDocx(const PreparedReport& report, const QString& file) {
    const QString w =
        QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
    const QString r =
        QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
    const QString wp =
        QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");
    const QString a = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
    const QString pic = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture");
    constexpr double kEmuPerUnit = 914400.0 / kUnitsPerInch;

    std::vector<std::vector<PlacedObject>> pictures;
    const std::vector<PageRows> pages = tableOf(report, &pictures);
    std::vector<QByteArray> media; // PNG files, word/media/imageN.png with relationship rIdN

    QByteArray doc;
    QXmlStreamWriter x(&doc);
    x.writeStartDocument();
    // These declarations are written on the document element, the next one to be opened.
    x.writeNamespace(w, QStringLiteral("w"));
    x.writeNamespace(r, QStringLiteral("r"));
    x.writeNamespace(wp, QStringLiteral("wp"));
    x.writeNamespace(a, QStringLiteral("a"));
    x.writeNamespace(pic, QStringLiteral("pic"));
    x.writeStartElement(w, QStringLiteral("document"));
    x.writeStartElement(w, QStringLiteral("body"));
    // Has to be called while a run is open, because the drawing is written at the writer's current
    // place in x.
    auto drawing = [&](const PlacedObject& po) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        RenderObjectImage(po, 3.0).save(&buffer, "PNG");
        media.push_back(png);
        const QString id = QString::number(media.size());
        // The size appears both in the inline extent and in the picture's own transform, so it is
        // computed once for both.
        const QString cx = QString::number(qint64(po.rect.width() * kEmuPerUnit));
        const QString cy = QString::number(qint64(po.rect.height() * kEmuPerUnit));
        x.writeStartElement(w, QStringLiteral("drawing"));
        x.writeStartElement(wp, QStringLiteral("inline"));
        x.writeEmptyElement(wp, QStringLiteral("extent"));
        x.writeAttribute(QStringLiteral("cx"), cx);
        x.writeAttribute(QStringLiteral("cy"), cy);
        x.writeEmptyElement(wp, QStringLiteral("docPr"));
        x.writeAttribute(QStringLiteral("id"), id);
        x.writeAttribute(QStringLiteral("name"), QStringLiteral("Picture ") + id);
        x.writeStartElement(a, QStringLiteral("graphic"));
        x.writeStartElement(a, QStringLiteral("graphicData"));
        x.writeAttribute(QStringLiteral("uri"), pic);
        x.writeStartElement(pic, QStringLiteral("pic"));
        x.writeStartElement(pic, QStringLiteral("nvPicPr"));
        x.writeEmptyElement(pic, QStringLiteral("cNvPr"));
        x.writeAttribute(QStringLiteral("id"), id);
        x.writeAttribute(QStringLiteral("name"), QStringLiteral("image%1.png").arg(id));
        x.writeEmptyElement(pic, QStringLiteral("cNvPicPr"));
        x.writeEndElement();
        x.writeStartElement(pic, QStringLiteral("blipFill"));
        x.writeEmptyElement(a, QStringLiteral("blip"));
        x.writeAttribute(r, QStringLiteral("embed"), QStringLiteral("rId") + id);
        x.writeStartElement(a, QStringLiteral("stretch"));
        x.writeEmptyElement(a, QStringLiteral("fillRect"));
        x.writeEndElement();
        x.writeEndElement();
        x.writeStartElement(pic, QStringLiteral("spPr"));
        x.writeStartElement(a, QStringLiteral("xfrm"));
        x.writeEmptyElement(a, QStringLiteral("off"));
        x.writeAttribute(QStringLiteral("x"), QStringLiteral("0"));
        x.writeAttribute(QStringLiteral("y"), QStringLiteral("0"));
        x.writeEmptyElement(a, QStringLiteral("ext"));
        x.writeAttribute(QStringLiteral("cx"), cx);
        x.writeAttribute(QStringLiteral("cy"), cy);
        x.writeEndElement();
        x.writeStartElement(a, QStringLiteral("prstGeom"));
        x.writeAttribute(QStringLiteral("prst"), QStringLiteral("rect"));
        x.writeEmptyElement(a, QStringLiteral("avLst"));
        x.writeEndElement();
        x.writeEndElement();
        x.writeEndElement(); // pic
        x.writeEndElement(); // graphicData
        x.writeEndElement(); // graphic
        x.writeEndElement(); // inline
        x.writeEndElement(); // drawing
    };
    for (size_t p = 0; p < pages.size(); ++p) {
        // A paragraph holding only a page break comes before every page but the first, so the
        // document does not start with an empty page.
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
                // The tab goes before every cell but the first, pictures included, so it is
                // written ahead of the check for a picture.
                if (c > 0)
                    x.writeEmptyElement(w, QStringLiteral("tab"));
                if (row[c].picture) {
                    drawing(*row[c].picture);
                    continue;
                }
                x.writeStartElement(w, QStringLiteral("t"));
                // Without this attribute Word may drop blanks at the ends of the text.
                x.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
                x.writeCharacters(row[c].text);
                x.writeEndElement();
            }
            x.writeEndElement();
            x.writeEndElement();
        }
    }
    // Also closes the body and document elements, which are still open here.
    x.writeEndDocument();

    QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<Relationships xmlns=\"" +
                      QByteArray(kRelsNs) + "\">";
    std::vector<std::pair<QByteArray, QByteArray>> names; // kept alive for the archive
    // Follows the order in which drawing filled media, so the ids match those written into the
    // document.
    for (size_t i = 0; i < media.size(); ++i) {
        const QByteArray n = QByteArray::number(qulonglong(i + 1));
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                "image\" Target=\"media/image" +
                n + ".png\"/>";
        names.emplace_back("word/media/image" + n + ".png", media[i]);
    }
    rels += "</Relationships>";
    // The png type is declared whether or not the report has pictures. The document's
    // relationships are packed in both cases too, with an empty list when there are none.
    std::vector<std::pair<const char*, QByteArray>> parts = {
        {"[Content_Types].xml",
         contentTypes("/word/document.xml",
                      "application/"
                      "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml")
             .replace("<Default Extension=\"xml\"",
                      "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                      "<Default Extension=\"xml\"")},
        {"_rels/.rels", relationships(kOfficeDocRel, "word/document.xml")},
        {"word/document.xml", doc},
        {"word/_rels/document.xml.rels", rels}};
    // The pointers refer to the strings in names, which is complete by now and has to stay until
    // writeZip returns.
    for (const auto& [name, data] : names)
        parts.emplace_back(name.constData(), data);
    writeZip(file, parts);
}

} // namespace krv::report
