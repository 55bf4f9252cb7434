// The text-like exports: plain text laid out in character columns, CSV, an XML spreadsheet.
#include "platform/report/reportexport.h"

#include "platform/report/reporttable.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>

namespace krv::report {

namespace {

constexpr double kCharWidth = 7.0; // template units per character of the text export

} // namespace

// Lays out each page as its own block of lines, so blank columns are judged page by page, and
// joins the blocks with nothing between them. The result ends in a line feed, or is empty when no
// line was kept.
QString ReportPlainText(const PreparedReport& report, const TextExportSettings& s) {
    QStringList out;
    for (const PageRows& rows : TableOf(report)) {
        QStringList lines;
        for (const Row& row : rows) {
            QString line;
            for (const Cell& c : row) {
                // The left edge decides the character column: 100 units / 7 is 14.3, so the text
                // starts at column 14.
                const int column = int(std::lround(c.left / kCharWidth));
                // The blank comes before the padding, so a text that overruns the next column
                // still stays apart from it: after 12 characters a cell meant for column 10 starts
                // at 13.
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
            // All lines are padded to the longest one, which makes the index l[col] below valid
            // for each of them.
            for (QString& l : lines)
                width = std::max(width, l.size());
            for (QString& l : lines)
                l = l.leftJustified(width);
            QStringList compact(lines.size());
            // Starting with true treats the left edge as a blank already kept. If all lines have
            // text only at columns 0 and 5, column 1 stays and 2 to 4 go.
            bool previousBlank = true;
            for (qsizetype col = 0; col < width; ++col) {
                bool blank = true;
                for (const QString& l : lines)
                    blank = blank && l[col] == QLatin1Char(' ');
                if (blank && previousBlank)
                    continue;
                previousBlank = blank;
                for (qsizetype i = 0; i < lines.size(); ++i)
                    compact[i] += lines[i][col];
            }
            lines = compact;
        }
        for (const QString& l : lines) {
            // Also takes off the padding added above, so a line of blanks counts as empty here.
            const QString trimmed = QString(l).remove(QRegularExpression(QStringLiteral("\\s+$")));
            if (!trimmed.isEmpty() || s.emptyLines)
                out.append(trimmed);
        }
    }
    return out.join(QLatin1Char('\n')) + (out.isEmpty() ? QString() : QStringLiteral("\n"));
}

void ExportText(const PreparedReport& report, const QString& file, const TextExportSettings& s) {
    WriteWhole(file, ReportPlainText(report, s).toUtf8());
}

void ExportCsv(const PreparedReport& report, const QString& file, const CsvExportSettings& s) {
    const std::vector<PageRows> pages = TableOf(report);
    // One map for all pages keeps a left edge in the same field throughout the file.
    const std::map<long, int> columns = ColumnsOf(pages);
    QString text;
    for (const PageRows& rows : pages)
        for (const Row& row : rows) {
            QStringList cells = RowCells(row, columns);
            for (QString& c : cells) {
                // A field is quoted when it would otherwise break the record, and quotes inside it
                // are doubled: with a semicolon as separator, 5" pipe; steel becomes "5"" pipe;
                // steel".
                const bool quote = s.forceQuotes || c.contains(s.separator) ||
                                   c.contains(QLatin1Char('"')) || c.contains(QLatin1Char('\n'));
                if (quote)
                    c = QLatin1Char('"') +
                        QString(c).replace(QLatin1String("\""), QLatin1String("\"\"")) +
                        QLatin1Char('"');
            }
            text += cells.join(s.separator) + QStringLiteral("\r\n");
        }
    // System is the encoding of the user's locale; characters it lacks cannot be kept.
    QStringEncoder encoder(s.utf8 ? QStringConverter::Utf8 : QStringConverter::System);
    WriteWhole(file, encoder.encode(text));
}

// Writes the XML spreadsheet format of Excel: one sheet for the whole report, or one per page when
// split is set. The column map spans all pages either way, so the sheets share their columns.
void ExportXml(const PreparedReport& report, const QString& file, const XmlExportSettings& s) {
    const std::vector<PageRows> pages = TableOf(report);
    const std::map<long, int> columns = ColumnsOf(pages);
    QByteArray data;
    QXmlStreamWriter w(&data);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    // This instruction lets Windows open the file with Excel although it is plain XML.
    w.writeProcessingInstruction(QStringLiteral("mso-application"),
                                 QStringLiteral("progid=\"Excel.Sheet\""));
    w.writeStartElement(QStringLiteral("Workbook"));
    w.writeDefaultNamespace(QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet"));
    // The same namespace is bound twice because attributes without a prefix do not take the
    // default one; the elements use the default, the attributes ss.
    w.writeNamespace(QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet"),
                     QStringLiteral("ss"));
    w.writeStartElement(QStringLiteral("DocumentProperties"));
    // Changes the default namespace for this element and its children only.
    w.writeDefaultNamespace(QStringLiteral("urn:schemas-microsoft-com:office:office"));
    w.writeTextElement(QStringLiteral("Author"), s.creator);
    w.writeTextElement(QStringLiteral("Created"),
                       QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    w.writeEndElement();
    const QString ss = QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet");
    auto startSheet = [&](int number) {
        w.writeStartElement(QStringLiteral("Worksheet"));
        w.writeAttribute(ss, QStringLiteral("Name"), QStringLiteral("Page %1").arg(number));
        w.writeStartElement(QStringLiteral("Table"));
    };
    auto endSheet = [&] {
        w.writeEndElement();
        w.writeEndElement();
    };
    startSheet(1);
    for (size_t p = 0; p < pages.size(); ++p) {
        // Split wins over emptyLines: the blank row parts pages only where they share a sheet.
        if (p > 0 && s.split) {
            endSheet();
            startSheet(int(p) + 1);
        } else if (p > 0 && s.emptyLines) {
            w.writeEmptyElement(QStringLiteral("Row"));
        }
        for (const Row& row : pages[p]) {
            w.writeStartElement(QStringLiteral("Row"));
            const QStringList cells = RowCells(row, columns);
            for (qsizetype c = 0; c < cells.size(); ++c) {
                if (cells[c].isEmpty())
                    continue;
                w.writeStartElement(QStringLiteral("Cell"));
                // The index counts from 1 and lets empty cells be skipped: with only cells 0 and 3
                // filled, the indexes are 1 and 4.
                w.writeAttribute(ss, QStringLiteral("Index"), QString::number(c + 1));
                w.writeStartElement(QStringLiteral("Data"));
                w.writeAttribute(ss, QStringLiteral("Type"), QStringLiteral("String"));
                w.writeCharacters(cells[c]);
                w.writeEndElement();
                w.writeEndElement();
            }
            w.writeEndElement();
        }
    }
    // Closes the last sheet opened. The first one is opened before the loop, so a report without
    // pages still gives a workbook with one sheet.
    endSheet();
    w.writeEndElement();
    w.writeEndDocument();
    WriteWhole(file, data);
}

} // namespace krv::report
