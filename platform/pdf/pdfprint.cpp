// PDF jobs through libcups, each held until the scheduler has the whole document.
#include "platform/pdf/pdfprint.h"

#include "platform/printing/heldjob.h"
#include "texts/uorvekinilang.h"

#include <cups/cups.h>

#include <algorithm>

namespace krv::pdf {

namespace {

// The document goes to the scheduler in blocks of this size.
constexpr qsizetype kWriteBlock = 64 * 1024;

} // namespace

// Asking CUPS for a destination without a name yields the user's default one; only its queue name
// is returned, not an instance or its saved options.
QString DefaultPrinterName() {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest)
        return {};
    const QString name = QString::fromUtf8(dest->name);
    cupsFreeDests(1, dest);
    return name;
}

// The blank check trims but the look-up does not, so a name with spaces around it has to be
// trimmed by the caller, as PrintPdf does.
bool PrinterInstalled(const QString& name) {
    if (name.trimmed().isEmpty())
        return false;
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.toUtf8().constData(), nullptr);
    if (!dest)
        return false;
    cupsFreeDests(1, dest);
    return true;
}

// Asks the scheduler for two attributes of the queue and decides from them; an unreachable
// scheduler or a refused request gives false, the same answer as for a raw queue.
bool PrintsPdf(const QString& printer) {
    const QByteArray uri = QueueUri(printer.toUtf8());
    http_t* http = uri.isEmpty() ? nullptr : ConnectScheduler();
    if (!http)
        return false;
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    static const char* const wanted[] = {"printer-make-and-model", "document-format-supported"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr,
                  wanted);
    // cupsDoRequest frees the request, so only the response is left to delete.
    ipp_t* response = cupsDoRequest(http, request, "/");
    httpClose(http);
    bool prints = false;
    if (response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE) {
        ipp_attribute_t* model = ippFindAttribute(response, "printer-make-and-model", IPP_TAG_TEXT);
        const QByteArray makeAndModel = model ? QByteArray(ippGetString(model, 0, nullptr)) : "";
        if (makeAndModel != "Local Raw Printer") {
            // A model name other than the raw one settles it, and the loop below is skipped; the
            // formats count only when the model is missing or empty.
            prints = !makeAndModel.isEmpty();
            ipp_attribute_t* formats =
                ippFindAttribute(response, "document-format-supported", IPP_TAG_MIMETYPE);
            for (int i = 0; !prints && formats && i < ippGetCount(formats); ++i)
                prints = qstrcmp(ippGetString(formats, i, nullptr), "application/pdf") == 0;
        }
    }
    ippDelete(response);
    return prints;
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

    // A count below one is raised to one: 0 or -3 copies print once.
    QList<JobOption> options = {
        {"copies", QByteArray::number(std::max(1, settings.copies))},
        {"multiple-document-handling", settings.collate ? "separate-documents-collated-copies"
                                                        : "separate-documents-uncollated-copies"},
    };
    if (!settings.autoRotate)
        options.append(JobOption("nopdfAutoRotate", "true"));
    const QByteArray queue = printer.toUtf8();
    http_t* http = ConnectScheduler();
    if (!http)
        throw printError(QStringLiteral("The print system cannot be reached"));
    // The automatic format leaves it to the scheduler to recognise the type from the document's
    // bytes.
    const int job = StartHeldJob(http, queue, title.toUtf8(), CUPS_FORMAT_AUTO, options);
    if (job <= 0) {
        // The words belong to the thread's last CUPS request, so they are read before anything
        // else is called. There is no job to cancel here, as StartHeldJob leaves none behind.
        const QString refusal = SchedulerWords();
        httpClose(http);
        throw printError(QStringLiteral("Printing on \"%1\" failed: %2").arg(printer, refusal));
    }
    bool sent = true;
    // A document of 150,000 bytes goes up as 65,536, 65,536 and 18,928; the first block not
    // answered with "continue" ends the loop.
    for (qsizetype at = 0; sent && at < document.size(); at += kWriteBlock) {
        const qsizetype length = std::min(kWriteBlock, document.size() - at);
        sent =
            cupsWriteRequestData(http, document.constData() + at, length) == HTTP_STATUS_CONTINUE;
    }
    // After a failed block the job is not finished, and so never released: it is still held when
    // it is cancelled below.
    sent = sent && FinishHeldJob(http, queue, job);
    // Read before CancelJob, whose own request would replace the upload's error with its result.
    const QString words = SchedulerWords();
    httpClose(http);
    if (!sent) {
        // Held, the job prints nothing of what the scheduler did get.
        CancelJob(queue, job);
        throw printError(
            QStringLiteral("The print system did not take the whole document for \"%1\": %2")
                .arg(printer, words));
    }
    return job;
}

} // namespace krv::pdf
