// Content dispatch: what a complete channel message is (envelope, four-byte header, payload)
// and where it goes. The outputs themselves (message boxes, printers, dialogs, the fiscal
// program) are reached through TContentOutputs, so the decisions run wherever the message
// arrived and only the windows move to the GUI thread.
#pragma once

#include "shared/ucontentkind.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

// How large the payload of a document that is held whole may grow as it is inflated: a fiscal
// command at most the fiscal bridge's kMaxFiscalPayloadSize, a prepared report at most the report
// reader's text limit, a PDF document at most kMaxPdfSize. Raw documents pass through a buffer of
// fixed size instead, up to the inflate limit (kMaxInflatedSize).
inline constexpr qsizetype kMaxPdfSize = qsizetype(64) * 1024 * 1024;
qsizetype PayloadLimit(TContentKind kind);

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
