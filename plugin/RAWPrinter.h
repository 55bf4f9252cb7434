// Raw printing: a small state machine over a spooler job whose bytes reach the printer as they
// are, and the writer of dot-matrix documents on top of it.
#pragma once

#include "rawspooler.h"
#include "uplugerror.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>

class ERAWPrinterException : public EPluginError {
public:
    using EPluginError::EPluginError;
};
class ERAWPrinterError : public ERAWPrinterException {
public:
    using ERAWPrinterException::ERAWPrinterException;
};

enum class TRAWPrinterStatus { rpsClosed, rpsOpened, rpsJobStarted, rpsPageStarted };

class TRAWPrinter {
public:
    TRAWPrinter() = default;
    TRAWPrinter(const TRAWPrinter&) = delete;
    TRAWPrinter& operator=(const TRAWPrinter&) = delete;
    // Aborts a job that is still open.
    ~TRAWPrinter();

    QString PrinterName;
    QString DocumentTitle = QStringLiteral("RAW Printing Document");
    QString FileName; // not empty: the job's bytes go to this file
    bool EjectOnFinish = true;

    TRAWPrinterStatus Status() const { return fPrnStatus; }

    bool GetToDefaultPrinter();
    bool BeginDoc();
    bool EndDoc();
    bool Abort();

    quint32 WriteToPrinter(QByteArrayView buffer);
    bool Write(QByteArrayView text) { return WriteToPrinter(text) != 0; }
    bool NewLine() { return Write("\r\n"); }
    bool NewPage() { return Write("\f"); }
    bool WriteLn() { return NewLine(); }
    bool WriteLn(QByteArrayView text);
    void WriteList(const QStringList& textList, bool isFormatted);

private:
    [[noreturn]] static void raiseDocument(const QString& name);

    krv::RawSpooler fSpooler;
    TRAWPrinterStatus fPrnStatus = TRAWPrinterStatus::rpsClosed;
};

// The next line of plain text from `payload` at `position`: up to a CR, which a directly
// following LF joins; a final line may end without CR. False when nothing is left.
bool ReadRawLine(QByteArrayView payload, qsizetype& position, QByteArrayView& line);

// Feeds a plain-text document to `write` line by line: a blank or empty line becomes CR LF, a
// line that starts with "#" goes without that sign and without a line end, any other line
// with CR LF. Every call of `write` is one spooler write.
void WriteDotMatrixLines(QByteArrayView payload,
                         const std::function<void(QByteArrayView text, bool lineEnd)>& write);

// Prints a plain-text document on `printer` as one raw job ending in a form feed.
void PrintDotMatrixDocument(const QString& printer, const QString& title, QByteArrayView payload);
