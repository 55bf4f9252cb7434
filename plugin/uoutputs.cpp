// The report and PDF outputs of content dispatch.
#include "uoutputs.h"

#include "reportengine.h"
#include "updfpreview.h"
#include "ustatus.h"

#include <memory>

void OutputPreparedReport(TfStatus& status, const QByteArray& payload, const QString& printerName,
                          bool printerFound, int copies, bool autoPrint) {
    krv::report::ReportEngine& oReport = status.oReport;
    try {
        // Clearing also returns the print options to the default printer, so a document whose
        // printer is missing never prints where the previous one went.
        oReport.Clear();
        oReport.LoadPreparedReport(payload);
        if (printerFound)
            oReport.printOptions().printer = printerName;
        oReport.printOptions().copies = copies;
        if (autoPrint && printerFound) {
            oReport.printOptions().showDialog = false;
            oReport.Print();
        } else {
            oReport.ShowPreparedReport();
        }
    } catch (const krv::report::ReportError& e) {
        throw EPluginError(e.text());
    }
}

void OutputPdf(const QByteArray& payload, const QString& printerName, int copies, bool autoPrint) {
    // One window per document, released as soon as it is done with.
    const auto form = std::make_unique<TPDFPreviewF>();
    form->InitPDF(payload, printerName, copies, autoPrint);
}
