// Exports of a prepared report: PDF, JPEG per page, plain text, CSV, XML spreadsheet, XLSX and
// DOCX. Every export writes its file whole or not at all and throws ReportWriteError on failure.
#pragma once

#include "platform/report/preparedreport.h"

#include <QStringList>
#include <functional>

namespace krv::report {

struct PdfExportSettings {
    bool htmlTags = true;
    int quality = 95; // of pictures, in per cent
    bool background = false;
    bool outline = false;
    bool printOptimized = false;
    bool pdfA = false;
    bool allowPrint = true, allowModify = true, allowCopy = true, allowAnnotate = true;
    QString author = QStringLiteral("FastReport");
    QString subject = QStringLiteral("FastReport PDF export");
    QString title;
};

struct TextExportSettings {
    bool frames = false;
    bool emptyLines = false;
    bool deleteEmptyColumns = true;
};

struct CsvExportSettings {
    QString separator = QStringLiteral(";");
    bool utf8 = false;        // otherwise the system's code page
    bool forceQuotes = false; // otherwise only cells that need them
};

struct XmlExportSettings {
    bool background = true;
    bool emptyLines = true;
    QString creator = QStringLiteral("FastReport");
    bool split = false; // one worksheet per page
};

struct ImageExportSettings {
    int quality = 90;
    double zoom = 1.5;
};

// Told before each page is drawn (0-based, of `pages`); false stops the work, which then
// raises ReportWriteError and leaves no file.
using PageProgress = std::function<bool(int page, int pages)>;

void ExportPdf(const PreparedReport& report, const QString& file, const PdfExportSettings& s,
               const PageProgress& progress = {});
// One file per page: the name itself for a single page, else "name.N.jpg". Returns the files.
QStringList ExportJpeg(const PreparedReport& report, const QString& file,
                       const ImageExportSettings& s, const PageProgress& progress = {});
void ExportText(const PreparedReport& report, const QString& file, const TextExportSettings& s);
void ExportCsv(const PreparedReport& report, const QString& file, const CsvExportSettings& s);
void ExportXml(const PreparedReport& report, const QString& file, const XmlExportSettings& s);
// Texts in cells by row and column; pictures and barcodes as PNG images over their cells.
void ExportXlsx(const PreparedReport& report, const QString& file);
// Texts as paragraphs in print order, pictures and barcodes among them as PNG images.
void ExportDocx(const PreparedReport& report, const QString& file);

// The text of the report as the plain-text export writes it.
QString ReportPlainText(const PreparedReport& report, const TextExportSettings& s);

} // namespace krv::report
