// Printing a PDF document: the document itself goes to the print system, which handles PDF
// natively, with the copies made and collated there.
#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace krv::pdf {

class PdfError : public std::runtime_error {
public:
    explicit PdfError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// The printer component's settings.
struct PdfPrintSettings {
    QString printerName; // empty: the system's default printer
    int copies = 1;
    bool collate = true;
    bool pageNumbers = true; // the print system's page numbering options are left on
    bool autoRotate = false; // pages keep their orientation
    bool hardMargins = true; // the printer's unprintable margins are respected
};

// Submits the document as one job and returns its id. Throws PdfError when the printer is not
// installed, there is no default printer, or the print system refuses the job.
int PrintPdf(const QByteArray& document, const PdfPrintSettings& settings, const QString& title);

// The print system's default printer, empty when none is set.
QString DefaultPrinterName();
bool PrinterInstalled(const QString& name);

} // namespace krv::pdf
