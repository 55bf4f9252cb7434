// The report engine the plug-in prints and previews received prepared reports with: clear, load
// the prepared pages from a stream, print options, print, and the modal preview with its
// exports.
#pragma once

#include "platform/report/preparedreport.h"
#include "platform/report/reportexport.h"

#include <QByteArray>
#include <QPageLayout>
#include <QString>
#include <optional>

class QIODevice;
class QWidget;

namespace krv::report {

// The name the print options show for the system's default printer.
inline constexpr const char* kDefaultPrinterName = "Varsayılan";

struct PrintOptions {
    QString printer = QString::fromUtf8(kDefaultPrinterName);
    int copies = 1;
    bool showDialog = true;
    bool collate = true;
    // Paper chosen in the preview's page setup; pages are fitted onto it. None: each page's own.
    std::optional<QPageLayout> paper;
};

// What the preview offers; the preview never edits.
struct PreviewOptions {
    double zoom = 1.0;
    bool print = true, load = true, save = true, exportButton = true, zoomButtons = true,
         find = true, outline = true, pageSetup = true, tools = true, navigator = true,
         quickExport = true;
};

// The preview's texts. The defaults are the engine's own English; a program shows the preview
// in its user's language by setting them first. In the messages "%1" is the file or printer.
struct PreviewTexts {
    QString caption = QStringLiteral("Preview");
    QString print = QStringLiteral("Print");
    QString open = QStringLiteral("Open");
    QString save = QStringLiteral("Save");
    QString exportMenu = QStringLiteral("Export");
    QString quickExport = QStringLiteral("Quick export");
    QString zoomOut = QStringLiteral("Zoom out");
    QString zoomIn = QStringLiteral("Zoom in");
    QString findHint = QStringLiteral("Text to find");
    QString findNext = QStringLiteral("Find next");
    QString pages = QStringLiteral("Pages");
    QString pageSetup = QStringLiteral("Page setup");
    QString tools = QStringLiteral("Tools");
    QString pageWidth = QStringLiteral("Page width");
    QString wholePage = QStringLiteral("Whole page");
    QString fullScreen = QStringLiteral("Full screen");
    QString cancel = QStringLiteral("Cancel");
    // The export kinds, in the order of ExportKind; each also names its files in the dialog.
    QString exportPdf = QStringLiteral("PDF document");
    QString exportJpeg = QStringLiteral("JPEG images");
    QString exportText = QStringLiteral("Plain text");
    QString exportCsv = QStringLiteral("CSV file");
    QString exportXml = QStringLiteral("XML spreadsheet");
    QString exportXlsx = QStringLiteral("Excel workbook");
    QString exportDocx = QStringLiteral("Word document");
    QString preparedReport = QStringLiteral("Prepared report");
    QString allFiles = QStringLiteral("All files");
    // Shown for the print options' default printer.
    QString defaultPrinter = QStringLiteral("Default");
    QString openFailed = QStringLiteral("The file \"%1\" could not be opened as a report.");
    QString writeFailed = QStringLiteral("The file \"%1\" could not be written.");
    QString printFailed = QStringLiteral("The report could not be printed on \"%1\".");
};

class ReportEngine {
public:
    // Drops the document and returns the print options to their defaults.
    void Clear();
    // Reads the prepared pages from the device's current position to its end; the document is
    // unchanged when reading fails (ReportReadError).
    void LoadPreparedReport(QIODevice& stream);
    void LoadPreparedReport(const QByteArray& stream);
    // Takes a report read elsewhere (another thread may read it, since reading a long one takes
    // a while) with the stream it was read from.
    void SetPreparedReport(PreparedReport report, const QByteArray& stream);
    // A file that cannot be read as a prepared report raises the error that names it.
    void LoadFromFile(const QString& file);
    // Writes the prepared stream as it was received; ReportWriteError when it cannot.
    void SaveToFile(const QString& file) const;

    PrintOptions& printOptions() { return printOptions_; }
    PreviewOptions& previewOptions() { return previewOptions_; }
    PreviewTexts& previewTexts() { return previewTexts_; }
    PdfExportSettings pdfExport;
    TextExportSettings textExport;
    CsvExportSettings csvExport;
    XmlExportSettings xmlExport;
    ImageExportSettings jpegExport;

    // Prints every page on the print options' printer, which must be installed (the default
    // printer for the default name or an empty one). False when the user cancels the print
    // dialog; a krv::Error naming the printer when printing fails. `progress` hears of each page; a
    // print cannot be stopped part way (Qt hands the job to the print system when drawing ends).
    bool Print(QWidget* dialogParent = nullptr, const PageProgress& progress = {});
    // The modal preview; returns when the user closes it.
    void ShowPreparedReport(QWidget* parent = nullptr);

    const PreparedReport& report() const { return report_; }
    const QByteArray& stream() const { return stream_; }

private:
    PreparedReport report_;
    QByteArray stream_;
    PrintOptions printOptions_;
    PreviewOptions previewOptions_;
    PreviewTexts previewTexts_;
};

} // namespace krv::report
