// The report engine the plug-in prints and previews received prepared reports with: clear, load
// the prepared pages from a stream, print options, print, and the modal preview with its
// exports.
#pragma once

#include "preparedreport.h"
#include "reportexport.h"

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
         find = true, outline = true, pageSetup = true, navigator = true, quickExport = true;
};

class ReportEngine {
public:
    // Drops the document and returns the print options to their defaults.
    void Clear();
    // Reads the prepared pages from the device's current position to its end; the document is
    // unchanged when reading fails (ReportError).
    void LoadPreparedReport(QIODevice& stream);
    void LoadPreparedReport(const QByteArray& stream);
    void LoadFromFile(const QString& file);
    // Writes the prepared stream as it was received.
    void SaveToFile(const QString& file) const;

    PrintOptions& printOptions() { return printOptions_; }
    PreviewOptions& previewOptions() { return previewOptions_; }
    PdfExportSettings pdfExport;
    TextExportSettings textExport;
    CsvExportSettings csvExport;
    XmlExportSettings xmlExport;
    ImageExportSettings jpegExport;

    // Prints every page on the print options' printer, which must be installed (the default
    // printer for the default name or an empty one). False when the user cancels the print
    // dialog; ReportError when printing fails. `progress` hears of each page; a print cannot be
    // stopped part way (Qt hands the job to the print system when drawing ends).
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
};

} // namespace krv::report
