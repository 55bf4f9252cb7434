// Content dispatch: what a complete channel message is (envelope, four-byte header, payload)
// and where it goes. The outputs themselves (message boxes, printers, dialogs, the fiscal
// program) are reached through TContentOutputs, so the decisions run wherever the message
// arrived and only the windows move to the GUI thread.
#pragma once

#include "ucontentkind.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

// Which register a fiscal command is for; a command for any other is not acted on.
enum class TFiscalSelector : std::int32_t {
    DaisyFX1200C = 0,
};

// The fiscal command record of kind 9, 20 bytes little-endian.
struct TFiscalCommand {
    TFiscalSelector Selector = TFiscalSelector::DaisyFX1200C;
    std::int32_t QValue = 0;
    std::int64_t PValue = 0; // the amount times 10000
    std::uint8_t TValue = 0;
    std::uint8_t CancelFiche = 0;
    std::uint8_t XFlag = 0;
    std::uint8_t ZFlag = 0;
};

// Reads the record from the start of `payload`; bytes after the 20th are ignored. Raises
// krv::Error with the read-error text when fewer than 20 bytes are there.
TFiscalCommand ReadFiscalCommand(QByteArrayView payload);

// The amount of PValue with two decimals and a comma, whatever the locale: 125000 -> "12,50".
QString FormatFiscalAmount(std::int64_t pValue);

// How large the payload of a document that is held whole may grow as it is inflated: a fiscal
// command needs its 20 bytes, a prepared report at most the report reader's text limit, a PDF
// document at most kMaxPdfSize. Raw documents pass through a buffer of fixed size instead, up to
// the inflate limit (kMaxInflatedSize).
inline constexpr qsizetype kMaxFiscalPayloadSize = 4 * 1024;
inline constexpr qsizetype kMaxPdfSize = qsizetype(64) * 1024 * 1024;
qsizetype PayloadLimit(TContentKind kind);

// The program that talks to the fiscal register.
inline constexpr const char* FiscalProgramName = "DaisyFX1200C.exe";

// The highest tax group of the register's tax table; a sale in a group above it is refused.
inline constexpr int FiscalTaxGroupCount = 8;

// Why the register program would take the command for `port` other than as meant (a port that
// reads as an option, a negative quantity or price, a tax group outside the table), or an
// empty text when it would not. Only the sale command carries the quantity, price and group.
QString FiscalCommandRefusal(const QString& port, const TFiscalCommand& command);

// Why the register program would take a receipt number or fiscal memory serial typed in the
// receipt-cancel dialog other than as typed (one that reads as an option, or holds a line end, a
// tab or another control character), or an empty text when it would not.
QString FiscalCancelRefusal(const QString& receiptNo, const QString& fiscalSerial);

// An amount of PValue as it came, for the user: two decimals, or the four it has where the last
// two are not zero (-5 reads "-0,0005").
QString FiscalAmountAsItCame(std::int64_t pValue);

// The arguments of the fiscal program for a record (without the receipt-cancel case).
QStringList FiscalArguments(const QString& port, const TFiscalCommand& command);
QStringList FiscalCancelArguments(const QString& port, const QString& receiptNo,
                                  const QString& fiscalSerial);

// How the fiscal program's command line reads, as a user would type it.
QString FiscalCommandLine(const QStringList& arguments);

// The payload of a raw document as it is inflated: each call gives the next piece, valid until
// the following call, and false at the end. A call raises when the message turns out damaged.
using TPayloadPieces = std::function<bool(QByteArrayView& piece)>;

class TContentOutputs {
public:
    virtual ~TContentOutputs() = default;
    // A plain modal box with one OK button.
    virtual void ShowMessage(const QString& text) = 0;
    // A document that was not produced, with its name as the user knows it (its envelope's
    // name or its size; empty when the message failed before either was known). By default a
    // message like any other.
    virtual void ShowFailure(const QString& text, const QString& document) {
        (void)document;
        ShowMessage(text);
    }
    // The value of a key of section "general" in the settings file, read anew.
    virtual QString ReadSetting(const QString& key) = 0;
    // The installed name matching `name` without regard to case.
    virtual std::optional<QString> FindPrinter(const QString& name) = 0;
    // Prints the pieces as one raw job; when taking a piece raises, nothing of the job prints.
    virtual void PrintRaw(const QString& printer, const QString& title,
                          const TPayloadPieces& payload) = 0;
    virtual void OutputReport(QByteArrayView payload, const QString& printer, bool found,
                              int copies, bool autoPrint) = 0;
    virtual void OutputPdf(QByteArrayView payload, const QString& printer, int copies,
                           bool autoPrint) = 0;
    // Whether the system's default printer prints a PDF document (not a raw queue's bytes);
    // outputs that cannot tell take it that it does.
    virtual bool DefaultPrinterPrintsPdf() { return true; }
    // The receipt number and fiscal memory serial typed in the receipt-cancel dialog, or
    // nothing when it was cancelled.
    virtual std::optional<std::pair<QString, QString>> AskReceiptCancel() = 0;
    virtual void StartFiscalProgram(const QStringList& arguments) = 0;
};

// Handles one complete message of `size` bytes. Every failure is shown through `outputs`;
// nothing escapes.
void ProcessContent(const char* message, qsizetype size, TContentOutputs& outputs);
