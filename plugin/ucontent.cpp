#include "plugin/ucontent.h"

#include "platform/report/preparedreport.h"
#include "plugin/ulibgzip.h"
#include "plugin/umessages.h"
#include "plugin/uokcdaisyfx1200c.h"
#include "shared/krvsettings.h"
#include "texts/uorvekinilang.h"

#include <new>

namespace {

// A read past the end of a content or its payload.
[[noreturn]] void raiseShort() {
    throw krv::Error(krv::ErrorCode::Content, QStringLiteral("RDPPlugin_Error_ContentShort"));
}

} // namespace

qsizetype PayloadLimit(TContentKind kind) {
    switch (kind) {
    case TContentKind::Fiscal:
        return kMaxFiscalPayloadSize;
    case TContentKind::Pdf:
        return kMaxPdfSize;
    default:
        // A prepared report's stream, compressed by the report itself or not, is never longer
        // than the text the report reader takes.
        return krv::report::kMaxReportTextSize;
    }
}

namespace {

QString quotedMessage(const QString& printer, const char* key) {
    return QStringLiteral("\"%1\" ").arg(printer) + GetLangText(QLatin1String(key));
}

// Raw documents pass through one buffer of this size as they are inflated.
constexpr qsizetype kContentPiece = 64 * 1024;

// A raw document for kinds 1 to 8: its payload goes to the printer a piece at a time as it is
// inflated, so that memory does not grow with the document. One without a name in its envelope
// takes its message's size as its title, as the progress window showed it, so that a job that
// fails still tells the user which document it was.
void printRaw(TEnvelopeInflater& inflater, qsizetype messageSize, TContentKind kind,
              TContentOutputs& outputs, const QString& document) {
    const QString value = outputs.ReadSetting(SettingsKeyForKind(static_cast<int>(kind)));
    const std::optional<QString> printer = outputs.FindPrinter(value);
    if (!printer) {
        // Nothing prints; the rest is still inflated so that a damaged message is told as such.
        inflater.Skip();
        outputs.ShowFailure(quotedMessage(value, "RDPPlugin_Error_DotMatrixPrint"), document);
        return;
    }
    const QString title = inflater.DocumentName().isEmpty()
                              ? DocumentSizeText(static_cast<std::uint64_t>(messageSize))
                              : inflater.DocumentName();
    QByteArray piece(kContentPiece, Qt::Uninitialized);
    outputs.PrintRaw(*printer, title, [&](QByteArrayView& next) {
        const qsizetype filled = inflater.AtEnd() ? 0 : inflater.Read(piece.data(), piece.size());
        next = QByteArrayView(piece.constData(), filled);
        return filled > 0;
    });
}

// `document` gets the document's name as soon as it is known, as boxes show it: its envelope's
// name, or without one its message's size, as the progress window showed it.
void dispatch(const char* message, qsizetype size, TContentOutputs& outputs, QString& document) {
    TEnvelopeInflater inflater(message, size);
    char header[4];
    const qsizetype read = inflater.Read(header, 4);
    document = inflater.DocumentName().isEmpty()
                   ? DocumentSizeText(static_cast<std::uint64_t>(size))
                   : ShownDocumentName(inflater.DocumentName());
    if (read < 4)
        raiseShort();
    const auto kind = static_cast<TContentKind>(static_cast<quint8>(header[0]));
    const int copies = std::max(1, static_cast<int>(static_cast<quint8>(header[1])));
    const bool autoPrint = header[2] == 1;
    const bool raw = header[3] == 1;
    // Every printed kind may come as plain text; the fiscal register's never does.
    if (raw && kind >= TContentKind::Ticket && kind <= TContentKind::Pdf) {
        printRaw(inflater, size, kind, outputs, document);
        return;
    }
    // What is neither printed nor acted on is still inflated to its end, through a buffer of
    // fixed size, so that a damaged message is told as such.
    if (kind == TContentKind::Nothing || kind > kLastContentKind) {
        inflater.Skip();
        if (kind == TContentKind::Nothing)
            return;
        throw krv::Error(krv::ErrorCode::Content, QStringLiteral("RDPPlugin_Error_UnknownContent"),
                         {QString::number(static_cast<int>(kind))});
    }
    // Every other output takes the whole payload, which may not grow beyond its kind's limit:
    // inflating stops as soon as it would.
    inflater.SetLimit(4 + PayloadLimit(kind));
    QByteArray content(header, 4);
    inflater.ReadAll(content);
    const QString value = outputs.ReadSetting(SettingsKeyForKind(static_cast<int>(kind)));
    const QByteArrayView payload = QByteArrayView(content).sliced(4);

    if (kind == TContentKind::Fiscal) {
        RunFiscalCommand(value, payload, outputs, document);
        return;
    }

    const std::optional<QString> printer = outputs.FindPrinter(value);
    // The document is still shown, in its preview, once the user has read why it is not printed.
    if (!printer)
        outputs.ShowMessage(quotedMessage(value, autoPrint ? "RDPPlugin_Error_AutoPrint"
                                                           : "RDPPlugin_Error_Print"));
    // A PDF document meant for a printer that is missing goes to the default printer, unless
    // that one would get its bytes raw (the ticket printer's queue, say): then it is previewed.
    if (kind == TContentKind::Pdf)
        outputs.OutputPdf(payload, printer.value_or(QString()), copies,
                          autoPrint && (printer || outputs.DefaultPrinterPrintsPdf()));
    else
        outputs.OutputReport(payload, printer.value_or(value), printer.has_value(), copies,
                             autoPrint);
}

} // namespace

void ProcessContent(const char* message, qsizetype size, TContentOutputs& outputs) {
    const QString receiving = GetLangText(QStringLiteral("RDPPlugin_Error_DataReceiving"));
    if (size <= 0 || !message) {
        outputs.ShowFailure(receiving, QString());
        return;
    }
    // The message is dropped after its error is shown; the next one starts afresh.
    // The user reads the catalogue's words; what an engine said goes to the log.
    QString failure;
    QString detail;
    QString document;
    try {
        dispatch(message, size, outputs, document);
        return;
    } catch (const krv::Error& error) {
        failure = PluginErrorText(error);
        detail = error.detail();
    } catch (const std::bad_alloc&) {
        failure = GetLangText(QStringLiteral("RDPPlugin_Error_OutOfMemory"));
    } catch (const std::exception& error) {
        failure = GetLangText(QStringLiteral("RDPPlugin_Error_Unexpected"));
        detail = QString::fromLocal8Bit(error.what());
    } catch (...) {
        failure = GetLangText(QStringLiteral("RDPPlugin_Error_Unexpected"));
    }
    LogErrorDetail(failure, detail);
    try {
        outputs.ShowFailure(receiving + u'\r' + failure, document);
    } catch (...) {
    }
}
