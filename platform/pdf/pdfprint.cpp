// PDF jobs through libcups.
#include "pdfprint.h"

#include "uorvekinilang.h"

#include <QFile>
#include <QTemporaryFile>
#include <cups/cups.h>

namespace krv::pdf {

QString DefaultPrinterName() {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest)
        return {};
    const QString name = QString::fromUtf8(dest->name);
    cupsFreeDests(1, dest);
    return name;
}

bool PrinterInstalled(const QString& name) {
    if (name.trimmed().isEmpty())
        return false;
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.toUtf8().constData(), nullptr);
    if (!dest)
        return false;
    cupsFreeDests(1, dest);
    return true;
}

int PrintPdf(const QByteArray& document, const PdfPrintSettings& settings, const QString& title) {
    QString printer = settings.printerName.trimmed();
    const QString named =
        printer.isEmpty()
            ? GetLangText(QStringLiteral("RDPPlugin_ReportPreview_String_DefaultPrinter"))
            : printer;
    const auto printError = [&named](const QString& detail) {
        return Error(ErrorCode::Pdf, QStringLiteral("RDPPlugin_Error_PDFPrint"), {named}, detail);
    };
    if (printer.isEmpty()) {
        printer = DefaultPrinterName();
        if (printer.isEmpty())
            throw printError(QStringLiteral("No default printer is set"));
    } else if (!PrinterInstalled(printer)) {
        throw printError(QStringLiteral("The printer \"%1\" is not installed").arg(printer));
    }

    // The print system reads the document from a file; only this user can read it.
    QTemporaryFile file;
    if (!file.open() || file.write(document) != document.size() || !file.flush())
        throw printError(QStringLiteral("The document cannot be handed to the printer: %1")
                             .arg(file.errorString()));

    cups_option_t* options = nullptr;
    int count = 0;
    count = cupsAddOption("copies", QByteArray::number(std::max(1, settings.copies)).constData(),
                          count, &options);
    count = cupsAddOption("multiple-document-handling",
                          settings.collate ? "separate-documents-collated-copies"
                                           : "separate-documents-uncollated-copies",
                          count, &options);
    if (!settings.autoRotate)
        count = cupsAddOption("nopdfAutoRotate", "true", count, &options);
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, printer.toUtf8().constData(),
                                   QFile::encodeName(file.fileName()).constData(),
                                   title.toUtf8().constData(), count, options);
    cupsFreeOptions(count, options);
    if (job == 0)
        throw printError(QStringLiteral("Printing on \"%1\" failed: %2")
                             .arg(printer, QString::fromUtf8(cupsLastErrorString())));
    return job;
}

} // namespace krv::pdf
