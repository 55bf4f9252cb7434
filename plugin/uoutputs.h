// The report and PDF outputs of content dispatch. Both run on the GUI thread, inside the call
// that delivered the document's last chunk, and raise EPluginError on failure; the dispatcher
// has already shown the missing-printer message when the printer is not installed.
#pragma once

#include "reportengine.h"
#include "uplugerror.h"

#include <QByteArray>
#include <QString>

class TfStatus;

// The report preview's texts from the catalogue, in the user's language.
krv::report::PreviewTexts ReportPreviewTexts();

// Kinds 1 to 7 with raw not 1: the prepared report on fStatus.oReport.
// printerName is the configured name; printerFound says whether it is installed.
void OutputPreparedReport(TfStatus& status, const QByteArray& payload, const QString& printerName,
                          bool printerFound, int copies, bool autoPrint);
// Kind 8 with raw not 1: the PDF document (printerName empty when not found).
void OutputPdf(const QByteArray& payload, const QString& printerName, int copies, bool autoPrint);
