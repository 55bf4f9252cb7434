// Printing a PDF document: the document itself goes to the print system, which handles PDF
// natively, with the copies made and collated there.
#pragma once

#include "texts/krverror.h"

#include <QByteArray>
#include <QString>

namespace krv::pdf {

// The printer component's settings.
struct PdfPrintSettings {
    QString printerName; // empty: the system's default printer
    int copies = 1;
    bool collate = true;
    bool pageNumbers = true; // the print system's page numbering options are left on
    bool autoRotate = false; // pages keep their orientation
    bool hardMargins = true; // the printer's unprintable margins are respected
};

// Submits the document as one job and returns its id; the job prints only once the print system
// has answered that it took the whole document. Throws krv::Error (ErrorCode::Pdf) when the
// printer is not installed, there is no default printer, or the print system refuses the job or
// does not take the whole document (the job is then cancelled, nothing of it prints): its text
// names the printer as the settings do (the default printer's catalogue name when they name
// none), its detail says what the print system did.
int PrintPdf(const QByteArray& document, const PdfPrintSettings& settings, const QString& title);

// Whether the queue prints a PDF document as a document rather than passing its bytes on: a queue
// with a driver, or one whose document-format-supported names application/pdf. A raw queue
// (the print system's "Local Raw Printer", as a dot-matrix ticket printer's is) never does,
// although it takes every format, since it sends them to the printer unchanged.
bool PrintsPdf(const QString& printer);

// The print system's default printer, empty when none is set.
QString DefaultPrinterName();
bool PrinterInstalled(const QString& name);

} // namespace krv::pdf
