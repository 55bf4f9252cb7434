#include "ucontent.h"

#include "krvsettings.h"
#include "preparedreport.h"
#include "ulibgzip.h"
#include "uorvekinilang.h"
#include "uplugerror.h"
#include "utexts.h"

#include <QtEndian>
#include <new>

namespace {

// A read past the end of a content or its payload.
[[noreturn]] void raiseShort() {
    throw krv::Error(krv::ErrorCode::Content, QStringLiteral("RDPPlugin_Error_ContentShort"));
}

} // namespace

TFiscalCommand ReadFiscalCommand(QByteArrayView payload) {
    if (payload.size() < 20)
        raiseShort();
    const auto* p = reinterpret_cast<const uchar*>(payload.data());
    TFiscalCommand command;
    command.Selector = static_cast<TFiscalSelector>(qFromLittleEndian<qint32>(p));
    command.QValue = qFromLittleEndian<qint32>(p + 4);
    command.PValue = qFromLittleEndian<qint64>(p + 8);
    command.TValue = p[16];
    command.CancelFiche = p[17];
    command.XFlag = p[18];
    command.ZFlag = p[19];
    return command;
}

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

QString FormatFiscalAmount(std::int64_t pValue) {
    // Rounded half away from zero to hundredths, in whole numbers so that no amount loses
    // precision.
    const bool negative = pValue < 0;
    const std::uint64_t magnitude =
        negative ? std::uint64_t(0) - static_cast<std::uint64_t>(pValue) : std::uint64_t(pValue);
    const std::uint64_t cents = magnitude / 100 + (magnitude % 100 >= 50 ? 1 : 0);
    const QString fraction = QString::number(cents % 100).rightJustified(2, u'0');
    return (negative && cents ? QStringLiteral("-") : QString()) + QString::number(cents / 100) +
           u',' + fraction;
}

QString FiscalAmountAsItCame(std::int64_t pValue) {
    const bool negative = pValue < 0;
    const std::uint64_t magnitude =
        negative ? std::uint64_t(0) - static_cast<std::uint64_t>(pValue) : std::uint64_t(pValue);
    QString fraction = QString::number(magnitude % 10000).rightJustified(4, u'0');
    while (fraction.size() > 2 && fraction.endsWith(u'0'))
        fraction.chop(1);
    return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 10000) +
           u',' + fraction;
}

namespace {

// A typed field that reaches the register program's command line as it is typed.
bool usableOnTheCommandLine(const QString& field) {
    if (field.startsWith(u'-'))
        return false;
    for (const QChar c : field)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

} // namespace

QString FiscalCancelRefusal(const QString& receiptNo, const QString& fiscalSerial) {
    if (!usableOnTheCommandLine(receiptNo))
        return FormatLangText("RDPPlugin_Error_OKCReceiptNo", {receiptNo});
    if (!usableOnTheCommandLine(fiscalSerial))
        return FormatLangText("RDPPlugin_Error_OKCFiscalSerial", {fiscalSerial});
    return QString();
}

QStringList FiscalArguments(const QString& port, const TFiscalCommand& command) {
    if (command.XFlag)
        return {QStringLiteral("-c"), port, QStringLiteral("-x")};
    if (command.ZFlag)
        return {QStringLiteral("-c"), port, QStringLiteral("-z")};
    return {QStringLiteral("-c"), port,
            QStringLiteral("-q"), QString::number(command.QValue),
            QStringLiteral("-p"), FormatFiscalAmount(command.PValue),
            QStringLiteral("-t"), QString::number(command.TValue)};
}

QString FiscalCommandRefusal(const QString& port, const TFiscalCommand& command) {
    if (port.startsWith(u'-'))
        return FormatLangText("RDPPlugin_Error_OKCPort", {port});
    if (command.XFlag || command.ZFlag || command.CancelFiche)
        return QString();
    if (command.QValue < 0)
        return FormatLangText("RDPPlugin_Error_OKCQuantity", {QString::number(command.QValue)});
    if (command.PValue < 0)
        return FormatLangText("RDPPlugin_Error_OKCPrice", {FiscalAmountAsItCame(command.PValue)});
    if (command.TValue > FiscalTaxGroupCount)
        return FormatLangText(
            "RDPPlugin_Error_OKCTaxGroup",
            {QString::number(command.TValue), QString::number(FiscalTaxGroupCount)});
    return QString();
}

QStringList FiscalCancelArguments(const QString& port, const QString& receiptNo,
                                  const QString& fiscalSerial) {
    return {QStringLiteral("-c"), port,      QStringLiteral("-r"),
            QStringLiteral("-n"), receiptNo, QStringLiteral("-m"),
            fiscalSerial};
}

QString FiscalCommandLine(const QStringList& arguments) {
    return (QStringList{QString::fromLatin1(FiscalProgramName)} + arguments).join(u' ');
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
        if (value.isEmpty()) {
            outputs.ShowFailure(GetLangText(QStringLiteral("RDPPlugin_Error_OKCConnection")),
                                document);
            return;
        }
        const TFiscalCommand command = ReadFiscalCommand(payload);
        if (command.Selector != TFiscalSelector::DaisyFX1200C)
            return;
        // Refused before the receipt-cancel dialog or the program is started.
        if (const QString refusal = FiscalCommandRefusal(value, command); !refusal.isEmpty()) {
            outputs.ShowFailure(refusal, document);
            return;
        }
        if (!command.XFlag && !command.ZFlag && command.CancelFiche) {
            const auto typed = outputs.AskReceiptCancel();
            if (!typed)
                return;
            // The dialog refuses such fields already; what reaches the program is checked here.
            if (const QString refusal = FiscalCancelRefusal(typed->first, typed->second);
                !refusal.isEmpty()) {
                outputs.ShowFailure(refusal, document);
                return;
            }
            outputs.StartFiscalProgram(FiscalCancelArguments(value, typed->first, typed->second));
            return;
        }
        outputs.StartFiscalProgram(FiscalArguments(value, command));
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
