// Loading, printing and previewing prepared reports.
#include "platform/report/reportengine.h"

#include "platform/printing/heldjob.h"
#include "platform/report/reportpreview.h"
#include "platform/report/reportrender.h"
#include "platform/report/reporttable.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <cups/cups.h>

namespace krv::report {

namespace {

// Failures in Print share one error text and the printer's name; what went wrong goes only into
// the detail.
Error printError(const QString& printer, const QString& detail) {
    return Error(ErrorCode::Report, QStringLiteral("RDPPlugin_Error_ReportPrint"), {printer},
                 detail);
}

} // namespace

// The preview options, the preview texts and the export settings are left as they were.
void ReportEngine::Clear() {
    report_ = PreparedReport{};
    stream_.clear();
    printOptions_ = PrintOptions{};
}

// The stream is parsed before SetPreparedReport runs, so an exception from the reader leaves both
// members untouched.
void ReportEngine::LoadPreparedReport(const QByteArray& stream) {
    SetPreparedReport(ReadPreparedReport(stream), stream);
}

// Both members have to describe the same document: Print draws report_, while SaveToFile writes
// stream_.
void ReportEngine::SetPreparedReport(PreparedReport report, const QByteArray& stream) {
    report_ = std::move(report);
    stream_ = stream;
}

void ReportEngine::LoadPreparedReport(QIODevice& stream) {
    LoadPreparedReport(stream.readAll());
}

void ReportEngine::LoadFromFile(const QString& file) {
    // A file the user chose: the text names it, whatever kept it from being read.
    const auto openError = [&file](const QString& detail) {
        return Error(ErrorCode::Report, QStringLiteral("RDPPlugin_Error_ReportOpen"), {file},
                     detail);
    };
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw openError(in.errorString());
    // The reader's error is replaced by one that names the file, keeping its detail. Exceptions of
    // other types pass through unchanged.
    try {
        LoadPreparedReport(in);
    } catch (const Error& e) {
        throw openError(e.detail());
    }
}

void ReportEngine::SaveToFile(const QString& file) const {
    WriteWhole(file, stream_);
}

bool ReportEngine::Print(QWidget* dialogParent, const PageProgress& progress) {
    // The trimmed name is used for the lookup and in the errors, so blanks around it do not make a
    // printer unknown.
    const QString name = printOptions_.printer.trimmed();
    if (report_.empty())
        throw printError(name, QStringLiteral("The report has no pages to print"));
    QPrinter printer(QPrinter::HighResolution);
    if (name.isEmpty() || name == QString::fromUtf8(kDefaultPrinterName)) {
        const QString fallback = QPrinterInfo::defaultPrinterName();
        if (fallback.isEmpty())
            throw printError(name, QStringLiteral("No default printer is set"));
        printer.setPrinterName(fallback);
    } else {
        // Qt keeps the default printer for a name it does not know: check first.
        if (QPrinterInfo::printerInfo(name).isNull())
            throw printError(name, QStringLiteral("The printer \"%1\" is not installed").arg(name));
        printer.setPrinterName(name);
    }
    // A count of zero or less prints one copy.
    printer.setCopyCount(std::max(1, printOptions_.copies));
    printer.setCollateCopies(printOptions_.collate);
    // Full page mode with zero margins puts the painter's origin at the corner of the paper
    // instead of the printable area.
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    auto pagePaper = [this](int page) {
        return printOptions_.paper
                   ? printOptions_.paper->pageSize()
                   : QPageSize(report_.pageSize(page) / kUnitsPerMm, QPageSize::Millimeter);
    };
    printer.setPageSize(pagePaper(0));
    // Portrait keeps a page's own width and height as given, even for a wide page; Landscape would
    // swap them.
    printer.setPageOrientation(printOptions_.paper ? printOptions_.paper->orientation()
                                                   : QPageLayout::Portrait);
    printer.setDocName(pdfExport.title.isEmpty() ? QStringLiteral("Report") : pdfExport.title);

    // Both ends are zero-based and inclusive, while the dialog counts from 1.
    int first = 0, last = int(report_.pages.size()) - 1;
    if (printOptions_.showDialog) {
        QPrintDialog dialog(&printer, dialogParent);
        dialog.setMinMax(1, last + 1);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        // A range beyond the report is cut to it: pages 3 to 9 of a 5-page report give first 2 and
        // last 4. An end before the start prints the start page alone.
        if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
            first = std::clamp(printer.fromPage() - 1, 0, last);
            last = std::clamp(printer.toPage() - 1, first, last);
        }
    }

    QPainter painter;
    if (!painter.begin(&printer))
        throw printError(
            name, QStringLiteral("Printing on \"%1\" cannot start").arg(printer.printerName()));
    for (int p = first; p <= last; ++p) {
        // Counts from the start of the chosen range, not of the report. The callback's answer is
        // not used.
        if (progress)
            progress(p - first, last - first + 1);
        if (p > first) {
            // A new size applies from the next page on, so it is set before newPage. The first
            // page was already opened by begin.
            printer.setPageSize(pagePaper(p));
            if (!printer.newPage())
                throw printError(
                    name, QStringLiteral("Printing on \"%1\" failed").arg(printer.printerName()));
        }
        painter.save();
        PaperTransform(painter, printer.resolution());
        if (printOptions_.paper) {
            // The paper size is converted from points to template units, to compare it with the
            // page.
            const QSizeF target =
                printer.pageLayout().fullRectPoints().size() * (kUnitsPerInch / 72.0);
            const QSizeF source = report_.pageSize(p);
            // The smaller ratio keeps the proportions and loses nothing: an 800 by 1000 page on
            // 400 by 600 gives 0.5 and 0.6, so 0.5 is used.
            const double fit =
                std::min(target.width() / source.width(), target.height() / source.height());
            painter.scale(fit, fit);
        }
        RenderPage(painter, report_, p);
        painter.restore();
    }
    // Qt hands the job to the print system when drawing ends and does not say whether the
    // scheduler took it; the scheduler's answer is this thread's last print-system status, set
    // afresh here by asking for the printer first.
    const QByteArray queue = printer.printerName().toUtf8();
    // This has to run before painter.end(), and no other CUPS call may come between that end and
    // cupsLastError below.
    if (cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.constData(), nullptr))
        cupsFreeDests(1, dest);
    const bool ended = painter.end();
    if (!ended || printer.printerState() == QPrinter::Error)
        throw printError(name,
                         QStringLiteral("Printing on \"%1\" failed").arg(printer.printerName()));
    // Success codes run up to this one, including those for a job taken with some attributes
    // ignored.
    if (cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
        throw printError(name, QStringLiteral("Printing on \"%1\" was refused: %2")
                                   .arg(printer.printerName(), SchedulerWords()));
    return true;
}

void ReportEngine::ShowPreparedReport(QWidget* parent) {
    ReportPreview preview(*this, parent);
    preview.exec();
}

} // namespace krv::report
