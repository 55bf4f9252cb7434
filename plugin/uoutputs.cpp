/*
 * Carries out what content dispatch decides for a document: messages, settings, raw printing,
 * reports, PDFs and fiscal commands. The TSessionOutputs methods are called on the session's
 * thread and pass window work through requireGui to the GUI thread, where the free output
 * functions run. A report is split: it is read on the session's thread between two GUI steps that
 * share the progress window. That window can disappear in between, so it is checked anew at each
 * step. Engine errors in reading or printing a report are raised again with the user's text and
 * the engine's detail.
 */
#include "plugin/uoutputs.h"

#include "platform/pdf/pdfprint.h"
#include "platform/report/reportengine.h"
#include "plugin/RAWPrinter.h"
#include "plugin/uguithread.h"
#include "plugin/umessages.h"
#include "plugin/uokcdaisyfx1200c.h"
#include "plugin/updfpreview.h"
#include "plugin/ustatus.h"
#include "shared/krvsettings.h"
#include "texts/uorvekinilang.h"

#include <memory>

namespace {

// Turns the false that Run returns without a window system into an error, so a caller that gets
// past this line knows the work was run. Callers capture their locals by reference, so Run must
// not return before the work is done.
void requireGui(const std::function<void()>& work) {
    if (!plugin_gui::Run(work))
        throw krv::Error(krv::ErrorCode::Window, QStringLiteral("RDPPlugin_Error_NoWindow"), {},
                         QStringLiteral("no window system is available"));
}

// A message whose "%s" the preview fills in (as "%1").
QString pattern(const char* key) {
    return FormatLangText(key, {QStringLiteral("%1")});
}

} // namespace

// The texts are fetched anew on each call. The three failure texts go through pattern, because
// their values are known only once something fails in the preview.
krv::report::PreviewTexts ReportPreviewTexts() {
    krv::report::PreviewTexts t;
    t.caption = GetLangText("RDPPlugin_ReportPreview_Caption");
    t.print = GetLangText("RDPPlugin_ReportPreview_actPrint_Caption");
    t.open = GetLangText("RDPPlugin_ReportPreview_actOpen_Caption");
    t.save = GetLangText("RDPPlugin_ReportPreview_actSave_Caption");
    t.exportMenu = GetLangText("RDPPlugin_ReportPreview_actExport_Caption");
    t.quickExport = GetLangText("RDPPlugin_ReportPreview_actQuickExport_Caption");
    t.zoomOut = GetLangText("RDPPlugin_ReportPreview_actZoomOut_Caption");
    t.zoomIn = GetLangText("RDPPlugin_ReportPreview_actZoomIn_Caption");
    t.findHint = GetLangText("RDPPlugin_ReportPreview_findText_TextHint");
    t.findNext = GetLangText("RDPPlugin_ReportPreview_actFind_Caption");
    t.pages = GetLangText("RDPPlugin_ReportPreview_actOutline_Caption");
    t.pageSetup = GetLangText("RDPPlugin_ReportPreview_actPageSetup_Caption");
    t.tools = GetLangText("RDPPlugin_ReportPreview_actTools_Caption");
    t.pageWidth = GetLangText("RDPPlugin_ReportPreview_actPageWidth_Caption");
    t.wholePage = GetLangText("RDPPlugin_ReportPreview_actWholePage_Caption");
    t.fullScreen = GetLangText("RDPPlugin_ReportPreview_actFullScreen_Caption");
    t.cancel = GetLangText("RDPPlugin_ReportPreview_btnCancel_Caption");
    t.exportPdf = GetLangText("RDPPlugin_ReportPreview_actExportPdf_Caption");
    t.exportJpeg = GetLangText("RDPPlugin_ReportPreview_actExportJpeg_Caption");
    t.exportText = GetLangText("RDPPlugin_ReportPreview_actExportText_Caption");
    t.exportCsv = GetLangText("RDPPlugin_ReportPreview_actExportCsv_Caption");
    t.exportXml = GetLangText("RDPPlugin_ReportPreview_actExportXml_Caption");
    t.exportXlsx = GetLangText("RDPPlugin_ReportPreview_actExportXlsx_Caption");
    t.exportDocx = GetLangText("RDPPlugin_ReportPreview_actExportDocx_Caption");
    t.preparedReport = GetLangText("RDPPlugin_ReportPreview_PreparedReport_Filter");
    t.allFiles = GetLangText("RDPPlugin_ReportPreview_AllFiles_Filter");
    t.defaultPrinter = GetLangText("RDPPlugin_ReportPreview_String_DefaultPrinter");
    t.openFailed = pattern("RDPPlugin_Error_ReportOpen");
    t.writeFailed = pattern("RDPPlugin_Error_FileWrite");
    t.printFailed = pattern("RDPPlugin_Error_ReportPrint");
    return t;
}

krv::report::PreparedReport ReadReceivedReport(const QByteArray& payload) {
    try {
        return krv::report::ReadPreparedReport(payload);
    } catch (const krv::Error& e) {
        // The user gets the one load error whatever the reader objected to; its own words survive
        // in the detail. Exceptions other than krv::Error pass through unchanged.
        throw krv::Error(krv::ErrorCode::Report, QStringLiteral("RDPPlugin_Error_ReportLoad"), {},
                         e.detail());
    }
}

// The report is read before the other overload runs, so a payload that cannot be read leaves the
// previous report and options in the engine untouched.
void OutputPreparedReport(TfStatus& status, const QByteArray& payload, const QString& printerName,
                          bool printerFound, int copies, bool autoPrint) {
    OutputPreparedReport(status, ReadReceivedReport(payload), payload, printerName, printerFound,
                         copies, autoPrint);
}

// Clear must come first, since it would wipe the report and print options set after it. The report
// is moved in, and the payload it was read from goes along with it.
void OutputPreparedReport(TfStatus& status, krv::report::PreparedReport report,
                          const QByteArray& payload, const QString& printerName, bool printerFound,
                          int copies, bool autoPrint) {
    krv::report::ReportEngine& oReport = status.oReport;
    // Clearing also returns the print options to the default printer, so a document whose
    // printer is missing never prints where the previous one went.
    oReport.Clear();
    oReport.SetPreparedReport(std::move(report), payload);
    if (printerFound)
        oReport.printOptions().printer = printerName;
    oReport.printOptions().copies = copies;
    // Printing without a dialog needs both the wish for it and an installed printer. With
    // autoPrint set but the printer missing, the preview opens instead and the user decides.
    if (autoPrint && printerFound) {
        oReport.printOptions().showDialog = false;
        try {
            oReport.Print();
        } catch (const krv::Error& e) {
            // The engine's error is replaced by one that names the configured printer. Errors from
            // the preview branch are not converted.
            throw krv::Error(krv::ErrorCode::Report, QStringLiteral("RDPPlugin_Error_ReportPrint"),
                             {printerName}, e.detail());
        }
    } else {
        oReport.previewTexts() = ReportPreviewTexts();
        oReport.ShowPreparedReport();
    }
}

// The form is destroyed when InitPDF returns or throws, so nothing may keep a pointer to it
// afterwards. Must run on the GUI thread, as it creates a window.
void OutputPdf(const QByteArray& payload, const QString& printerName, int copies, bool autoPrint) {
    // One window per document, released as soon as it is done with.
    const auto form = std::make_unique<TPDFPreviewF>();
    form->InitPDF(payload, printerName, copies, autoPrint);
}

void TSessionOutputs::ShowMessage(const QString& message) {
    ShowPluginMessage(message);
}

void TSessionOutputs::ShowFailure(const QString& text, const QString& document) {
    ShowDocumentFailure(text, document);
}

QString TSessionOutputs::ReadSetting(const QString& key) {
    return ReadDocumentSetting(settingsFile_, key);
}

std::optional<QString> TSessionOutputs::FindPrinter(const QString& name) {
    return printing_.FindPrinter(name);
}

// Hands over the connection that FindPrinter uses too, so looking up the printer and printing on
// it go through the same one.
void TSessionOutputs::PrintRaw(const QString& printer, const QString& title,
                               const TPayloadPieces& payload) {
    PrintDotMatrixDocument(printer, title, payload, &printing_);
}

void TSessionOutputs::OutputReport(QByteArrayView payload, const QString& printer, bool found,
                                   int copies, bool autoPrint) {
    // fromRawData makes no copy: data points into the payload's buffer, which must stay valid and
    // unchanged for as long as data or a shallow copy of it is used.
    const QByteArray data = QByteArray::fromRawData(payload.data(), payload.size());
    // The QPointer becomes null when the window is deleted, which can happen while the report is
    // being read. Each step therefore asks again instead of keeping a reference, and does so on
    // the GUI thread, where the window lives.
    const auto window = [this]() -> TfStatus& {
        if (!status_)
            throw krv::Error(krv::ErrorCode::Window, QStringLiteral("RDPPlugin_Error_NoWindow"), {},
                             QStringLiteral("the session's progress window is gone"));
        return *status_;
    };
    // A long report takes a while to read: it is read here, on the session's thread, while the
    // progress window says so and the GUI thread goes on drawing the session.
    requireGui(
        [&] { window().ShowWork(GetLangText(QStringLiteral("RDPPlugin_fStatus_String_Report"))); });
    // Optional so that it can be filled inside the try block and moved into the engine in the last
    // step.
    std::optional<krv::report::PreparedReport> report;
    try {
        report = ReadReceivedReport(data);
    } catch (...) {
        // Takes back the progress shown by ShowWork. Run is called directly and its result
        // ignored, because an error from requireGui here would replace the one being handled; a
        // window that is already gone is skipped. The rethrow then passes on the original error.
        plugin_gui::Run([status = status_] {
            if (status)
                status->EndStream();
        });
        throw;
    }
    requireGui([&] {
        // Ends the work begun with ShowWork before printing or the preview starts, so an error
        // from the output needs no further clean-up of the progress.
        window().EndStream();
        OutputPreparedReport(window(), std::move(*report), data, printer, found, copies, autoPrint);
    });
}

void TSessionOutputs::OutputPdf(QByteArrayView payload, const QString& printer, int copies,
                                bool autoPrint) {
    const QByteArray data = QByteArray::fromRawData(payload.data(), payload.size());
    // The leading colons matter: without them the name would find this member, which accepts the
    // same arguments, and the call would recurse without end.
    requireGui([&] { ::OutputPdf(data, printer, copies, autoPrint); });
}

// Asks about the system's default printer, not the configured one. Without a default printer the
// answer is false and PrintsPdf is not called.
bool TSessionOutputs::DefaultPrinterPrintsPdf() {
    const QString name = krv::pdf::DefaultPrinterName();
    return !name.isEmpty() && krv::pdf::PrintsPdf(name);
}

// An empty result means the user cancelled. A missing window system raises an error in requireGui
// instead, so RunFiscalCommand cannot mistake it for a cancellation.
std::optional<std::pair<QString, QString>> TSessionOutputs::AskReceiptCancel() {
    std::optional<std::pair<QString, QString>> typed;
    requireGui([&] { typed = AskFiscalReceiptCancel(); });
    return typed;
}

// Runs on the calling thread, as no window is involved. The global function is named with colons,
// since the plain name would call this method again; its krv::Error goes on to the caller.
void TSessionOutputs::StartFiscalProgram(const QStringList& arguments) {
    ::StartFiscalProgram(arguments);
}
